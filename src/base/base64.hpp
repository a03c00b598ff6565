#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace fen {

// Base64 with the standard alphabet and "=" padding.
std::string base64_encode(std::span<const uint8_t> bytes);
// Fails on any character outside the alphabet, missing or misplaced padding, or white space.
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace fen
