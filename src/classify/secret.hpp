#pragma once
#include <optional>
#include <string_view>

namespace fen {

// The label of the first secret detector that matches the trimmed text ("a private key",
// "an AWS access key", …, "a card number"), or nothing.
std::optional<std::string_view> detect_secret(std::string_view trimmed);

}  // namespace fen
