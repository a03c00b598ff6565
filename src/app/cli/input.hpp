#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace fen::cli {

// Standard input to its end, or nothing when it holds more than `limit` bytes (reading stops
// there). The error is the system's text.
struct Input {
    std::optional<std::string> text;  // none: over the limit
    std::string error;                // set when reading failed
};
Input read_standard_input(size_t limit);

// A passphrase: typed at the terminal without echo after a prompt on standard error, or the
// first line of standard input when that is not a terminal. Nothing when there was no line
// at all.
std::optional<std::string> read_passphrase();

}  // namespace fen::cli
