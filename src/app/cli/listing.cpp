#include "app/cli/listing.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/visible_text.hpp"

namespace fen::cli {
namespace {

constexpr size_t kKindWidth = 6;   // "number"
constexpr size_t kAgeWidth = 11;   // "14 Dec 2025"

std::tm local(int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// Strftime with the C locale's names ("Mon", "Dec"), whatever the user's locale.
std::string format(const std::tm& when, const char* pattern) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        switch (*++p) {
            case 'a': out += kDays[when.tm_wday]; break;
            case 'b': out += kMonths[when.tm_mon]; break;
            case 'd': out += std::to_string(when.tm_mday); break;
            case 'Y': out += std::to_string(when.tm_year + 1900); break;
            default: out += *p;
        }
    }
    return out;
}

std::string pad(std::string text, size_t width) {
    // Columns hold ASCII only (kinds and ages), so bytes are characters here.
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

int64_t number(const nlohmann::json& row, const char* name) {
    auto it = row.find(name);
    return it != row.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

}  // namespace

std::string relative_age(int64_t at, int64_t now) {
    // As the windows round: halves up.
    int64_t s = static_cast<int64_t>(std::floor(static_cast<double>(now - at) / 1000.0 + 0.5));
    if (s < 0) s = 0;
    if (s < 45) return "just now";
    if (s < 3600) return std::to_string(static_cast<int64_t>(std::floor(s / 60.0 + 0.5))) + " min ago";
    if (s < 86400) return std::to_string(static_cast<int64_t>(std::floor(s / 3600.0 + 0.5))) + " h ago";
    std::tm then = local(at);
    std::tm today = local(now);
    // Yesterday by the calendar, so a day of 23 or 25 hours still gives the right one.
    std::tm yesterday = today;
    yesterday.tm_mday -= 1;
    yesterday.tm_hour = 12;
    yesterday.tm_isdst = -1;
    std::mktime(&yesterday);
    if (then.tm_year == yesterday.tm_year && then.tm_yday == yesterday.tm_yday) return "yesterday";
    if (s < 604800) return format(then, "%a");
    return format(then, then.tm_year == today.tm_year ? "%d %b" : "%d %b %Y");
}

std::string list_lines(const nlohmann::json& rows, int64_t now) {
    if (!rows.is_array()) return {};
    size_t id_width = 1;
    for (const auto& row : rows) id_width = std::max(id_width, std::to_string(number(row, "id")).size());
    std::string out;
    for (const auto& row : rows) {
        std::string id = std::to_string(number(row, "id"));
        out.append(id_width - id.size(), ' ');
        out += id;
        out += "  ";
        out += pad(visible_text(row.value("kind", "")), kKindWidth);
        out += "  ";
        out += pad(relative_age(number(row, "usedAt"), now), kAgeWidth);
        out += "  ";
        out += row.value("locked", false) ? std::string("Locked") : visible_text(row.value("preview", ""));
        out += '\n';
    }
    return out;
}

std::string sync_lines(const nlohmann::json& status, int64_t now) {
    auto text = [](const nlohmann::json& v) { return v.is_string() ? visible_text(v.get<std::string>()) : std::string(); };
    if (!status.value("on", false)) return "Sync is off\n";
    std::string out = "Sync is on: " + text(status["folder"]) + "\n";
    const auto& devices = status["devices"];
    if (!devices.is_array() || devices.empty()) out += "No other computer has written to the folder yet\n";
    for (const auto& d : devices) {
        int64_t heard = d.value("lastHeard", int64_t{0});
        out += "  " + text(d["name"]) + ", last heard from " + relative_age(heard, now) + "\n";
    }
    if (status["waiting"].is_string()) out += text(status["waiting"]) + "\n";
    // The passphrase is never taken on the command line, where other users' programs could see it.
    if (auto rejoin = status.find("rejoin"); rejoin != status.end() && rejoin->is_string()) {
        out += text(*rejoin) + " (in Fennimar's settings)\n";
    }
    if (status["lastError"].is_string()) out += "Last error: " + text(status["lastError"]) + "\n";
    for (const auto& s : status["skipped"]) out += "Skipped " + text(s["file"]) + ": " + text(s["reason"]) + "\n";
    return out;
}

}  // namespace fen::cli
