#include "classify/kind.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "classify/pattern.hpp"

namespace fen {
namespace {

constexpr std::array<std::pair<ClipKind, std::string_view>, 9> kKindNames{{
    {ClipKind::Text, "text"},
    {ClipKind::Link, "link"},
    {ClipKind::Email, "email"},
    {ClipKind::Color, "color"},
    {ClipKind::Number, "number"},
    {ClipKind::Code, "code"},
    {ClipKind::Path, "path"},
    {ClipKind::Image, "image"},
    {ClipKind::Files, "files"},
}};

// Only short one-line texts are tried against the patterns; longer ones go straight to the code
// score, which keeps a pasted document from being run through seven anchored patterns.
constexpr size_t kPatternLimit = 2048;

struct KindSource {
    ClipKind kind;
    std::string_view source;
};

// Tried in this order; the first match wins.
constexpr std::array<KindSource, 7> kKindSources{{
    {ClipKind::Link, R"re(^(?i)(https?|ftp)://[^\s]+$)re"},
    {ClipKind::Link, R"re(^(?i)www\.[a-z0-9-]+(\.[a-z0-9-]+)+(/\S*)?$)re"},
    {ClipKind::Email, R"re(^(?i)(mailto:)?[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}$)re"},
    {ClipKind::Color,
     R"re(^(?i)(#[0-9a-f]{3}|#[0-9a-f]{4}|#[0-9a-f]{6}|#[0-9a-f]{8}|rgba?\(\s*\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3}\s*(,\s*[\d.]+\s*)?\)|hsla?\(\s*\d{1,3}(deg)?\s*,\s*\d{1,3}%\s*,\s*\d{1,3}%\s*(,\s*[\d.]+\s*)?\))$)re"},
    {ClipKind::Number, R"re(^[-+]?[$€£₦¥]?\s?\d[\d,\s]*(\.\d+)?\s?%?$)re"},
    {ClipKind::Path, R"re(^(?i)([a-z]:\\|\\\\)[^<>"|?*\n]+$)re"},
    {ClipKind::Path, R"re(^(~|/)[^\s]*(/[^\s]+)+$)re"},
}};

// The second path pattern nests one repetition inside another, so a long line that fails only
// at its very end (a space after a thousand slashes) makes a backtracking engine try every way
// of splitting it, for hundreds of milliseconds. Each kind pattern finds any match it has within
// a few steps per byte of a text shorter than kPatternLimit, so a search that runs this long can
// only end without a match and is cut short.
constexpr uint32_t kKindMatchLimit = 100000;

struct KindPattern {
    ClipKind kind;
    Pattern pattern;
};

const std::vector<KindPattern>& kind_patterns() {
    static const std::vector<KindPattern> patterns = [] {
        std::vector<KindPattern> out;
        out.reserve(kKindSources.size());
        for (const auto& [kind, source] : kKindSources) {
            out.push_back({kind, Pattern::fixed(source, kKindMatchLimit)});
        }
        return out;
    }();
    return patterns;
}

// Compared case-sensitively with the start of each trimmed line. Several end in a space on
// purpose, so that "letter" or "format" do not count as "let " or "for (".
constexpr std::array<std::string_view, 20> kCodePrefixes{
    "fn ",     "function ", "const ",  "let ",     "var ",    "def ",  "class ",
    "import ", "export ",   "return ", "if (",     "for (",   "#include", "public ",
    "SELECT ", "<div",      "</",      "pub fn",   "async ",  "package ",
};

// `line` is the line as it stands, `t` the same line trimmed at both ends.
int line_score(std::string_view line, std::string_view t) {
    int score = 0;
    if (t.ends_with(';') || t.ends_with('{') || t.ends_with('}')) {
        score += 2;
    } else if (t.size() > 1 && t.ends_with("=>")) {
        score += 2;
    } else if (t.size() >= 4 && t.ends_with(':') && t.starts_with("def ")) {
        score += 2;
    }
    if (line.starts_with("    ") || line.starts_with('\t')) score += 1;
    for (std::string_view prefix : kCodePrefixes) {
        if (t.starts_with(prefix)) {
            score += 2;
            break;
        }
    }
    return score;
}

bool looks_like_code(std::string_view text) {
    size_t lines = 0;
    int score = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A carriage return before the line feed is part of the line break, not of the line.
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        start = end + 1;
        std::string_view t = trim(line);
        if (t.empty()) continue;
        ++lines;
        score += line_score(line, t);
    }
    if (lines == 0) return false;
    if (lines == 1) return score >= 4;
    return score > static_cast<int>(lines);
}

}  // namespace

std::string_view kind_name(ClipKind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) return name;
    }
    return "text";
}

std::optional<ClipKind> kind_from_name(std::string_view name) {
    for (const auto& [kind, n] : kKindNames) {
        if (n == name) return kind;
    }
    return std::nullopt;
}

ClipKind detect_kind(std::string_view trimmed) {
    if (trimmed.empty()) return ClipKind::Text;
    if (trimmed.size() < kPatternLimit && trimmed.find('\n') == std::string_view::npos) {
        Utf8Subject subject(trimmed);
        for (const auto& [kind, pattern] : kind_patterns()) {
            if (pattern.matches(subject)) return kind;
        }
    }
    return looks_like_code(trimmed) ? ClipKind::Code : ClipKind::Text;
}

}  // namespace fen
