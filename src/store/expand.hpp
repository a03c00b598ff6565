#pragma once
#include <string>
#include <string_view>

#include "base/clock.hpp"

namespace fen {

// Fills a snippet's placeholders: {date}, {time}, {datetime}, {weekday}, {year} and
// {clipboard} (names trimmed and compared in lower case); "{{" and "}}" stand for single
// braces; unknown names and unclosed braces stay as written. Replacements are never read
// again, so a clipboard text containing "{date}" is inserted unchanged.
std::string expand_snippet(std::string_view body, const LocalTime& when, std::string_view clipboard);

}  // namespace fen
