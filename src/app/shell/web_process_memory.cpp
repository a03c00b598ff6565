/*
 * Sums the anonymous memory of the web processes that descend from a given process. One pass over
 * /proc records each process's parent and whether its name matches; a second climbs the parent
 * links from each match. The whole table has to be read first, since a parent may be listed after
 * its child.
 */
#include "app/shell/web_process_memory.hpp"

#include <dirent.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace fen {
namespace {

// The kernel cuts a process name to 15 bytes: "WebKitWebProcess" reads as "WebKitWebProces".
constexpr std::string_view kWebProcess = "WebKitWebProces";

struct ProcessEntry {
    pid_t parent = 0;
    bool web = false;
};

std::optional<ProcessEntry> read_entry(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // "pid (name) state parent ...": the name may hold spaces and parentheses, so it is the text
    // up to the last ')'.
    const size_t open = line.find('('), close = line.rfind(')');
    // After ')' come a space, the state letter and another space, so at least three more
    // characters must follow.
    if (open == std::string::npos || close == std::string::npos || close < open || close + 4 > line.size())
        return std::nullopt;
    ProcessEntry entry;
    entry.web = std::string_view(line).substr(open + 1, close - open - 1).starts_with(kWebProcess);
    // The search starts at the state letter: in "42 (sh) S 7" ')' is at 6, the space found at 9
    // and the parent at 10.
    const size_t parent_at = line.find(' ', close + 2);
    if (parent_at == std::string::npos) return std::nullopt;
    entry.parent = static_cast<pid_t>(std::strtol(line.c_str() + parent_at + 1, nullptr, 10));
    return entry;
}

std::optional<uint64_t> anonymous_bytes(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        // The kernel gives kB: "Anonymous: 2048 kB" yields 2097152 bytes.
        if (line.starts_with("Anonymous:")) return std::strtoull(line.c_str() + 10, nullptr, 10) * 1024;
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> web_process_memory(pid_t program) {
    DIR* proc = opendir("/proc");
    if (!proc) return std::nullopt;
    std::unordered_map<pid_t, ProcessEntry> entries;
    while (const dirent* item = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(item->d_name[0]))) continue;
        // A process that ended since the listing has no entry and is skipped.
        if (auto entry = read_entry(item->d_name)) entries[static_cast<pid_t>(std::atol(item->d_name))] = *entry;
    }
    closedir(proc);

    // Stays empty until one reading succeeds, so a total of 0 differs from no reading.
    std::optional<uint64_t> total;
    for (const auto& [pid, entry] : entries) {
        if (!entry.web) continue;
        bool below = false;
        // Bounded: a parent chain read while processes come and go could loop.
        pid_t up = entry.parent;
        for (int depth = 0; depth < 16 && up > 1 && !below; ++depth) {
            below = up == program;
            auto it = entries.find(up);
            // A parent missing from the table becomes 0, which ends the climb.
            up = it == entries.end() ? 0 : it->second.parent;
        }
        if (!below) continue;
        if (auto bytes = anonymous_bytes(pid)) total = total.value_or(0) + *bytes;
    }
    return total;
}

}  // namespace fen
