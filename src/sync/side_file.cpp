/*
 * Names, writes and reads the sealed files that sit beside a computer's change files. Writer and
 * reader share one layout: seven bytes of magic, one format byte, then the sealed bytes from
 * offset 8 on.
 */
#include "sync/side_file.hpp"

#include "base/file.hpp"
#include "vault/hash.hpp"
#include "vault/seal.hpp"

namespace fen {

namespace {

constexpr std::string_view kMagic = "FENSYNC";
constexpr uint8_t kSideFileFormat = 1;
constexpr size_t kNameChars = 32;

}  // namespace

std::string side_file_name(const Key& key, std::string_view kind, std::string_view id) {
    // The kind is part of the hashed text, so one id gives different names as a picture and as
    // formats. The first two characters of the hash are dropped and the next 32 kept, the length
    // is_side_file_name asks for.
    return keyed_hash(key, std::string(kind) + " " + std::string(id)).substr(2, kNameChars);
}

bool is_side_file_name(std::string_view name) {
    return name.size() == kNameChars && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::filesystem::path side_file_path(const std::filesystem::path& folder, const std::string& device,
                                     std::string_view subfolder, const std::string& name) {
    return folder / device / subfolder / (name + ".fen");
}

Status write_side_file(const std::filesystem::path& path, const Key& key, std::span<const uint8_t> bytes) {
    std::error_code ec;
    // A file already there counts as success and its content is not compared.
    if (std::filesystem::exists(path, ec)) return {};
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message() + ": " + path.parent_path().string());
    std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
    out.push_back(kSideFileFormat);
    auto sealed = seal(key, bytes);
    out.insert(out.end(), sealed.begin(), sealed.end());
    return write_file_atomically(path, out);
}

std::optional<std::vector<uint8_t>> read_side_file(const std::filesystem::path& path, const Key& key) {
    auto bytes = read_file(path);
    // The size is checked first, as the magic and the format byte are read straight from the
    // buffer: fewer than 8 bytes ends here.
    if (!bytes || bytes->size() < kMagic.size() + 1 ||
        std::string_view(reinterpret_cast<const char*>(bytes->data()), kMagic.size()) != kMagic ||
        (*bytes)[kMagic.size()] != kSideFileFormat) {
        return std::nullopt;
    }
    auto plain = unseal(key, std::span<const uint8_t>(*bytes).subspan(kMagic.size() + 1));
    if (!plain) return std::nullopt;
    return std::move(*plain);
}

}  // namespace fen
