#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// A clip's readable content while the clip is sealed. A picture clip has an empty text.
struct SealedContent {
    std::string text;
    std::string preview;

    bool operator==(const SealedContent&) const = default;
};

// Compact JSON with the keys "text" and "preview" in that order. Ill-formed UTF-8 is written
// as U+FFFD rather than failing, so sealing never fails.
std::string write_sealed_json(std::string_view text, std::string_view preview);
// None unless the text is a JSON object whose "text" and "preview" are both strings.
std::optional<SealedContent> read_sealed_json(std::string_view json);

// The sealed blob for the cipher column.
std::vector<uint8_t> seal_content(std::span<const uint8_t, kKeyBytes> key, std::string_view text,
                                  std::string_view preview);
// Unseals and reads the record; a blob that does not open or does not read fails with the
// Undecryptable message, so callers can treat both alike.
Result<SealedContent> open_sealed(std::span<const uint8_t, kKeyBytes> key, std::span<const uint8_t> blob);

}  // namespace fen
