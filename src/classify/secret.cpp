#include "classify/secret.hpp"

#include <array>
#include <vector>

#include "classify/pattern.hpp"

namespace fen {
namespace {

struct DetectorSource {
    std::string_view label;
    std::string_view source;
};

// Tried in this order; the first match gives the label. The prefixes are the ones the vendors
// document for their keys and tokens, so ordinary prose and code rarely trip them.
constexpr std::array<DetectorSource, 8> kDetectorSources{{
    // RFC 7468 begin line of any private key: "PRIVATE KEY" optionally preceded by words such
    // as RSA, EC, OPENSSH or ENCRYPTED.
    {"a private key", R"re(-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY-----)re"},
    // Long-term IAM user keys (AKIA) and temporary STS keys (ASIA).
    {"an AWS access key", R"re(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)re"},
    // Classic tokens gh + p/o/u/s/r, and fine-grained personal access tokens.
    {"a GitHub token", R"re(\b(?:gh[pousr]_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{60,})\b)re"},
    // OpenAI and Anthropic secret keys, with Anthropic's and OpenAI's project sub-prefixes.
    {"an API key", R"re(\bsk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,}\b)re"},
    // Live-mode secret and restricted keys; test-mode keys are harmless.
    {"a Stripe key", R"re(\b(?:sk|rk)_live_[A-Za-z0-9]{20,}\b)re"},
    // Bot, app, user (p), refresh and service tokens.
    {"a Slack token", R"re(\bxox[baprs]-[A-Za-z0-9-]{10,}\b)re"},
    {"a Google API key", R"re(\bAIza[A-Za-z0-9_-]{35}\b)re"},
    // A JSON Web Token: every encoded JSON object starts with "eyJ" (base64url of `{"`).
    {"a login token",
     R"re(\beyJ[A-Za-z0-9_-]{8,}\.eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\b)re"},
}};

constexpr std::string_view kCardLabel = "a card number";

struct Detector {
    std::string_view label;
    Pattern pattern;
};

const std::vector<Detector>& detectors() {
    static const std::vector<Detector> list = [] {
        std::vector<Detector> out;
        out.reserve(kDetectorSources.size());
        for (const auto& [label, source] : kDetectorSources) {
            out.push_back({label, Pattern::fixed(source)});
        }
        return out;
    }();
    return list;
}

const Pattern& card_pattern() {
    static const Pattern pattern =
        Pattern::fixed(R"re(^\d{4}[ -]?\d{4}[ -]?\d{4}[ -]?\d{1,7}$)re");
    return pattern;
}

// The pattern accepts any Unicode decimal digit, but only the ASCII ones make up the number
// that is counted and checked.
bool is_card_number(const Utf8Subject& subject) {
    if (!card_pattern().matches(subject)) return false;
    std::string_view text = subject.text();
    int count = 0;
    int sum = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it < '0' || *it > '9') continue;
        int digit = *it - '0';
        if (count % 2 == 1) {
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
        ++count;
    }
    return count >= 13 && count <= 19 && sum % 10 == 0;
}

}  // namespace

std::optional<std::string_view> detect_secret(std::string_view trimmed) {
    Utf8Subject subject(trimmed);
    for (const auto& [label, pattern] : detectors()) {
        if (pattern.matches(subject)) return label;
    }
    if (is_card_number(subject)) return kCardLabel;
    return std::nullopt;
}

}  // namespace fen
