/*
 * Picks the formats of a clip that may travel, and turns a list of formats into base64 JSON
 * entries or one run of length-prefixed bytes, and back. The digest is taken over that run, so the
 * order of the formats counts as much as their types and bytes. Both readers are all or nothing:
 * one malformed entry gives none for the whole input.
 */
#include "sync/formats.hpp"

#include <algorithm>

#include "base/base64.hpp"
#include "vault/hash.hpp"

namespace fen {

namespace {

// The same limit as a capture's for each format it keeps.
constexpr size_t kMaxFormatBytes = 2097152;

bool names_files(std::string_view mime) {
    return mime == kUriListFormat || mime == kGnomeFilesFormat || mime == kKdeCutFormat;
}

bool kept(std::string_view mime) {
    auto all = kept_formats();
    return std::find(all.begin(), all.end(), mime) != all.end();
}

}  // namespace

std::vector<ClipFormat> travelling_formats(std::span<const ClipFormat> formats) {
    std::vector<ClipFormat> out;
    for (const auto& f : formats) {
        // Empty formats are dropped too, and one of exactly kMaxFormatBytes still passes. The
        // order is kept, as the digest depends on it.
        if (kept(f.mime) && !names_files(f.mime) && !f.bytes.empty() && f.bytes.size() <= kMaxFormatBytes) {
            out.push_back(f);
        }
    }
    return out;
}

size_t formats_size(std::span<const ClipFormat> formats) {
    size_t n = 0;
    for (const auto& f : formats) n += f.bytes.size();
    return n;
}

std::string formats_bytes(std::span<const ClipFormat> formats) {
    std::string out;
    out.reserve(formats_size(formats) + 64);
    // The type text/html with the bytes abc becomes text/html, a line feed, 3, a line feed, abc:
    // 15 bytes. The content needs no escaping, since its length is written before it.
    for (const auto& f : formats) {
        out += f.mime;
        out += '\n';
        out += std::to_string(f.bytes.size());
        out += '\n';
        out += f.bytes;
    }
    return out;
}

std::optional<std::vector<ClipFormat>> read_formats_bytes(std::string_view bytes) {
    std::vector<ClipFormat> formats;
    while (!bytes.empty()) {
        size_t mime_end = bytes.find('\n');
        if (mime_end == std::string_view::npos || mime_end == 0) return std::nullopt;
        size_t size_end = bytes.find('\n', mime_end + 1);
        if (size_end == std::string_view::npos) return std::nullopt;
        std::string_view digits = bytes.substr(mime_end + 1, size_end - mime_end - 1);
        // Nine digits at most keep std::stoul from throwing for a number out of range; the
        // digits-only test refuses the signs and spaces it would accept.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        size_t size = std::stoul(std::string(digits));
        // Subtracting cannot wrap, as size_end lies inside the bytes. In the 15-byte example
        // size_end is 11, which leaves 3: a stated length of 4 is refused.
        if (bytes.size() - size_end - 1 < size) return std::nullopt;
        formats.push_back({std::string(bytes.substr(0, mime_end)), std::string(bytes.substr(size_end + 1, size))});
        bytes.remove_prefix(size_end + 1 + size);
    }
    return formats;
}

nlohmann::json formats_digest(std::span<const ClipFormat> formats) {
    if (formats.empty()) return nullptr;
    return sha256_hex(formats_bytes(formats));
}

nlohmann::json formats_json(std::span<const ClipFormat> formats) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& f : formats) {
        out.push_back({{"mime", f.mime},
                       {"data", base64_encode({reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()})}});
    }
    return out;
}

std::optional<std::vector<ClipFormat>> read_formats_json(const nlohmann::json& json) {
    if (!json.is_array()) return std::nullopt;
    std::vector<ClipFormat> formats;
    for (const auto& entry : json) {
        if (!entry.is_object()) return std::nullopt;
        auto mime = entry.find("mime");
        auto data = entry.find("data");
        if (mime == entry.end() || !mime->is_string() || data == entry.end() || !data->is_string()) {
            return std::nullopt;
        }
        auto bytes = base64_decode(data->get<std::string>());
        if (!bytes) return std::nullopt;
        formats.push_back({mime->get<std::string>(), std::string(bytes->begin(), bytes->end())});
    }
    return formats;
}

}  // namespace fen
