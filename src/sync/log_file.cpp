/*
 * Names, seals and opens the files that computers exchange through the sync folder. Content going
 * out is dumped to JSON, sealed, and put behind a clear prefix; coming in, the same layers are
 * taken off in reverse, each checked before the next is touched. A refusal at any layer leaves the
 * result without content and with a problem that the pass reports or acts on. Names make the same
 * round trip, so the writer and reader of a name must agree on digits and suffixes.
 */
#include "sync/log_file.hpp"

#include <sodium.h>

#include <cstdio>

#include "vault/seal.hpp"

namespace fen {

namespace {

constexpr std::string_view kMagic = "FENSYNC";
constexpr size_t kSeqDigits = 10;
constexpr size_t kDeviceIdChars = 16;
constexpr std::string_view kSnapshotSuffix = "-snapshot.fen";
constexpr std::string_view kLogSuffix = ".fen";

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string log_file_name(LogName name) {
    char seq[32];
    // The zero padding gives read_log_name the fixed width it cuts at: 42 becomes
    // "0000000042.fen", or "0000000042-snapshot.fen" for a snapshot.
    std::snprintf(seq, sizeof seq, "%010lld", static_cast<long long>(name.seq));
    return std::string(seq) + std::string(name.snapshot ? kSnapshotSuffix : kLogSuffix);
}

std::optional<LogName> read_log_name(std::string_view file_name) {
    if (file_name.size() < kSeqDigits) return std::nullopt;
    std::string_view digits = file_name.substr(0, kSeqDigits);
    std::string_view rest = file_name.substr(kSeqDigits);
    // Checked before the conversion, so std::stoll can't throw: it gets ten plain digits, which
    // fit in 64 bits, and never a sign or a space.
    if (!all_digits(digits)) return std::nullopt;
    LogName name;
    name.seq = std::stoll(std::string(digits));
    if (rest == kLogSuffix) return name;
    if (rest == kSnapshotSuffix) {
        name.snapshot = true;
        return name;
    }
    return std::nullopt;
}

std::string unknown_file_reason(std::string_view file_name) {
    // Tested first, so a conflict copy whose name also contains ".tmp" is still reported as a
    // conflict copy.
    if (file_name.find(".sync-conflict-") != std::string_view::npos) return "a conflict copy made by the sync program";
    if (file_name.starts_with(".syncthing.") || file_name.starts_with("~syncthing~") ||
        file_name.find(".tmp") != std::string_view::npos || file_name.ends_with(".part") ||
        file_name.ends_with(".partial")) {
        return "a file still being copied";
    }
    if (file_name.starts_with(".st") || file_name == ".DS_Store" || file_name == "desktop.ini") return "";
    return "not a file of Fennimar's";
}

bool is_device_id(std::string_view name) {
    // Lower case only, as new_device_id writes it; the pass ignores folders with other names.
    return name.size() == kDeviceIdChars && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string new_device_id() {
    uint8_t bytes[kDeviceIdChars / 2];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (uint8_t b : bytes) {
        // High half first: the byte 0xa7 becomes "a7", so eight random bytes give the sixteen
        // characters is_device_id expects.
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

std::vector<uint8_t> seal_log(const Key& key, const LogContent& content) {
    nlohmann::json json{{"format", kLogFormat}, {"device", content.device},   {"name", content.name},
                        {"seq", content.seq},   {"snapshot", content.snapshot}, {"written", content.written},
                        {"read", content.read}, {"items", content.items}};
    // With the replace handler, text that is not valid UTF-8 gets a replacement character; the
    // default handler would throw here.
    std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::vector<uint8_t> bytes(kMagic.begin(), kMagic.end());
    // Outside the seal, so that open_log can tell a newer format before it tries the key.
    bytes.push_back(static_cast<uint8_t>(kLogFormat));
    auto sealed = seal(key, text);
    sodium_memzero(text.data(), text.size());
    bytes.insert(bytes.end(), sealed.begin(), sealed.end());
    return bytes;
}

LogOpened open_log(const Key& key, const std::vector<uint8_t>& bytes) {
    LogOpened opened;
    // The length is tested before the bytes are compared, so a short file is never read past its
    // end; eight bytes are the least that pass.
    if (bytes.size() < kMagic.size() + 1 ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic) {
        // A file cut short before its first bytes arrived is told apart from a stranger's file.
        opened.problem = bytes.size() < kMagic.size() + 1 ? LogProblem::Damaged : LogProblem::NotOurs;
        return opened;
    }
    if (bytes[kMagic.size()] > kLogFormat) {
        opened.problem = LogProblem::Newer;
        return opened;
    }
    auto plain = unseal(key, std::span<const uint8_t>(bytes).subspan(kMagic.size() + 1));
    // The problem is still Damaged here, also when the key doesn't fit, which is why the pass
    // tries its other keys after that answer.
    if (!plain) return opened;
    // Exceptions are off for the parse: bad JSON gives a discarded value, which the object test
    // below turns away.
    auto json = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
    sodium_memzero(plain->data(), plain->size());
    if (!json.is_object()) return opened;
    LogContent content;
    // A missing device, seq or items throws, while the other fields fall back to defaults when
    // absent; a field of the wrong type throws in both cases. Content is handed over only at the
    // end, so a half-read one never gets out.
    try {
        if (json.value("format", 0) > kLogFormat) {
            opened.problem = LogProblem::Newer;
            return opened;
        }
        content.device = json.at("device").get<std::string>();
        content.name = json.value("name", "");
        content.seq = json.at("seq").get<int64_t>();
        content.snapshot = json.value("snapshot", false);
        content.written = json.value("written", int64_t{0});
        content.read = json.value("read", std::map<std::string, int64_t>{});
        content.items = json.at("items");
    } catch (const nlohmann::json::exception&) {
        return opened;
    }
    if (!content.items.is_array()) return opened;
    opened.content = std::move(content);
    return opened;
}

std::string log_problem_text(LogProblem problem) {
    switch (problem) {
        case LogProblem::NotOurs: return "not a file of Fennimar's";
        case LogProblem::Newer: return "written by a newer version of Fennimar";
        case LogProblem::Damaged: return "cut short or damaged";
    }
    return "cut short or damaged";
}

}  // namespace fen
