#pragma once

namespace fen::cli {

// `fennimar --help`: every command and option with a line each.
extern const char* const kUsage;

}  // namespace fen::cli
