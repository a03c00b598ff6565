#pragma once
#include <string>
#include <string_view>

namespace fen::cli {

// `fennimar --help`: every command and option with a line each.
extern const char* const kUsage;

// The usage's synopsis of one command ("fennimar search TEXT [--limit N]"), or nothing for a
// word the usage does not list.
std::string command_usage(std::string_view command);

}  // namespace fen::cli
