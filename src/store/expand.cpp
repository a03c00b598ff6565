/*
 * Turns a snippet's body into the text to insert, in one pass from left to right. expand_snippet
 * copies plain characters, settles braces, and hands each name between braces to replacement,
 * whose empty result means the name is unknown.
 */
#include "store/expand.hpp"

#include <cstdio>

#include "base/text.hpp"

namespace fen {

namespace {

std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string date_text(const LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

// English names whatever the process locale is.
const char* weekday_name(int weekday) {
    // The double modulo keeps the index within 0 to 6 even for a negative number: -1 gives (-1 +
    // 7) % 7 = 6, Saturday, and 7 gives 0, Sunday.
    static const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return names[((weekday % 7) + 7) % 7];
}

std::optional<std::string> replacement(std::string_view name, const LocalTime& t, std::string_view clipboard) {
    std::string key = to_lower(trim(name));
    if (key == "date") return date_text(t);
    if (key == "time") return two(t.hour) + ":" + two(t.minute);
    if (key == "datetime") return date_text(t) + " " + two(t.hour) + ":" + two(t.minute);
    if (key == "weekday") return std::string(weekday_name(t.weekday));
    if (key == "year") return std::to_string(t.year);
    if (key == "clipboard") return std::string(clipboard);
    return std::nullopt;
}

}  // namespace

std::string expand_snippet(std::string_view body, const LocalTime& when, std::string_view clipboard) {
    std::string out;
    size_t i = 0;
    while (i < body.size()) {
        char c = body[i];
        if (c != '{' && c != '}') {
            out += c;
            ++i;
            continue;
        }
        // Doubled braces are tested before placeholders, so "{{date}}" comes out as "{date}" and
        // is not filled in.
        if (i + 1 < body.size() && body[i + 1] == c) {
            out += c;
            i += 2;
            continue;
        }
        if (c == '}') {
            out += c;
            ++i;
            continue;
        }
        // The name runs to the nearest closing brace, even across another opening one: "{a{date}"
        // yields the unknown name "a{date" and is copied whole.
        size_t close = body.find('}', i + 1);
        if (close == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        std::string_view name = body.substr(i + 1, close - i - 1);
        if (auto value = replacement(name, when, clipboard)) {
            out += *value;
        } else {
            out.append(body.substr(i, close - i + 1));
        }
        i = close + 1;
    }
    return out;
}

}  // namespace fen
