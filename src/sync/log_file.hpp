#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// The files of the sync folder. Each computer writes only into its own subfolder, named by a
// random id, files it never rewrites: "{seq}.fen" with the changes of one pass, and now and
// then "{seq}-snapshot.fen" with everything it knows (seq: ten decimal digits, counting up).
// A file is "FENSYNC", a format byte, and the sealed JSON of its changes under the sync key;
// nothing of it reads without the key.

constexpr int kLogFormat = 1;

struct LogName {
    int64_t seq = 0;
    bool snapshot = false;
};

// The file name for a sequence number.
std::string log_file_name(LogName name);
// What a name in a device's folder is; none for names this program never writes.
std::optional<LogName> read_log_name(std::string_view file_name);
// Why a file we did not write under one of our names is passed over: a conflict copy, a file
// still on its way, or something else. Empty for the sync program's own files, which are
// passed over without a word.
std::string unknown_file_reason(std::string_view file_name);
// Whether a folder name is a device's id.
bool is_device_id(std::string_view name);
std::string new_device_id();

struct LogContent {
    std::string device;
    // The device's own name, for the list of the user's computers.
    std::string name;
    int64_t seq = 0;
    bool snapshot = false;
    // When it was written, by the writer's clock.
    int64_t written = 0;
    // The highest file of each other device that the writer had applied.
    std::map<std::string, int64_t> read;
    nlohmann::json items = nlohmann::json::array();
};

std::vector<uint8_t> seal_log(const Key& key, const LogContent& content);

// Why a file cannot be applied (told in sync_status), or its content.
enum class LogProblem { NotOurs, Newer, Damaged };
struct LogOpened {
    std::optional<LogContent> content;
    LogProblem problem = LogProblem::Damaged;
};
LogOpened open_log(const Key& key, const std::vector<uint8_t>& bytes);
std::string log_problem_text(LogProblem problem);

}  // namespace fen
