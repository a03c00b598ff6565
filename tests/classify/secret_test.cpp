#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "classify/secret.hpp"

namespace fen {
namespace {

// Stand-ins built from repeated characters, so no real key appears in the source.
std::string chars(size_t n, std::string_view pool = "aB3dE5gH7jK9mN1pQ") {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += pool[i % pool.size()];
    return out;
}

struct Case {
    std::string text;
    std::optional<std::string_view> label;  // nothing: not a secret
};

void expect_labels(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto label = detect_secret(c.text);
        EXPECT_EQ(label, c.label) << testing::PrintToString(c.text) << " gave "
                                  << (label ? *label : "nothing");
    }
}

constexpr std::optional<std::string_view> kNone;

TEST(DetectSecret, PrivateKeyBeginLinesOfEveryType) {
    const auto key = std::optional<std::string_view>("a private key");
    expect_labels({
        {"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----", key},
        {"-----BEGIN RSA PRIVATE KEY-----", key},
        {"-----BEGIN EC PRIVATE KEY-----", key},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", key},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----", key},
        {"-----BEGIN PGP X25519 PRIVATE KEY-----", key},
        {"here is the deploy key:\n\n-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED", key},
        {"x-----BEGIN PRIVATE KEY-----y", key},  // no word boundaries around the line
        {"-----BEGIN PUBLIC KEY-----", kNone},
        {"-----BEGIN CERTIFICATE-----", kNone},
        {"-----BEGIN rsa PRIVATE KEY-----", kNone},
        {"-----BEGIN RSA  PRIVATE KEY-----", kNone},
        {"-----BEGIN RSA-PRIVATE KEY-----", kNone},
        {"-----BEGIN PRIVATE KEY----", kNone},
        {"----BEGIN PRIVATE KEY-----", kNone},
        {"-----BEGIN private key-----", kNone},
        {"BEGIN PRIVATE KEY", kNone},
    });
}

TEST(DetectSecret, AwsAccessKeyIdsBetweenWordBoundaries) {
    const auto aws = std::optional<std::string_view>("an AWS access key");
    expect_labels({
        {"AKIAIOSFODNN7EXAMPLE", aws},
        {"ASIAY34FZKBOKMUTVV7A", aws},
        {"my key is AKIAIOSFODNN7EXAMPLE, keep it safe", aws},
        {"aws_access_key_id=AKIAIOSFODNN7EXAMPLE", aws},
        {"\"AKIAIOSFODNN7EXAMPLE\"", aws},
        {"caf\u00E9 AKIAIOSFODNN7EXAMPLE.", aws},
        {"XAKIAIOSFODNN7EXAMPLE", kNone},
        {"AKIAIOSFODNN7EXAMPLE1", kNone},
        {"7AKIAIOSFODNN7EXAMPLE", kNone},
        {"_AKIAIOSFODNN7EXAMPLE", kNone},
        {"\u00E9AKIAIOSFODNN7EXAMPLE", kNone},  // a letter of any script glues
        {"AKIAIOSFODNN7EXAMPL", kNone},
        {"akiaiosfodnn7example", kNone},
        {"AKIAiosfodnn7EXAMPLE", kNone},
        {"ABIAIOSFODNN7EXAMPLE", kNone},
    });
}

TEST(DetectSecret, GitHubClassicAndFineGrainedTokens) {
    const auto gh = std::optional<std::string_view>("a GitHub token");
    expect_labels({
        {"ghp_" + chars(36), gh},
        {"gho_" + chars(40), gh},
        {"ghu_" + chars(36), gh},
        {"ghs_" + chars(36), gh},
        {"ghr_" + chars(36), gh},
        {"token: ghp_" + chars(36) + "\n", gh},
        {"github_pat_" + chars(22) + "_" + chars(59), gh},
        {"github_pat_" + chars(60), gh},
        {"ghp_" + chars(35), kNone},
        {"ghx_" + chars(36), kNone},
        {"GHP_" + chars(36), kNone},
        {"xghp_" + chars(36), kNone},
        {"ghp_" + chars(36) + "_", kNone},
        {"ghp_" + chars(36) + "\u00E9", kNone},
        {"github_pat_" + chars(59), kNone},
        {"github_pat" + chars(61), kNone},
    });
}

TEST(DetectSecret, OpenAiAndAnthropicApiKeys) {
    const auto api = std::optional<std::string_view>("an API key");
    expect_labels({
        {"sk-" + chars(48), api},
        {"sk-ant-api03-" + chars(40) + "-" + chars(20) + "AA", api},
        {"sk-proj-" + chars(30) + "_" + chars(10), api},
        {"OPENAI_API_KEY=sk-" + chars(20), api},
        {"sk-" + chars(19), kNone},
        {"ask-" + chars(30), kNone},
        {"SK-" + chars(30), kNone},
        {"sk_" + chars(30), kNone},
        {"sk-" + chars(25) + "\u00E9", kNone},
    });
}

TEST(DetectSecret, StripeLiveSecretAndRestrictedKeys) {
    const auto stripe = std::optional<std::string_view>("a Stripe key");
    expect_labels({
        {"sk_live_" + chars(24), stripe},
        {"rk_live_" + chars(99), stripe},
        {"Authorization: Bearer sk_live_" + chars(20), stripe},
        {"sk_live_" + chars(19), kNone},
        {"sk_test_" + chars(24), kNone},
        {"pk_live_" + chars(24), kNone},
        {"xsk_live_" + chars(24), kNone},
        {"sk_live_" + chars(24) + "_x", kNone},
    });
}

TEST(DetectSecret, SlackTokens) {
    const auto slack = std::optional<std::string_view>("a Slack token");
    expect_labels({
        {"xoxb-1234567890-1234567890123-" + chars(24), slack},
        {"xoxp-" + chars(10), slack},
        {"xoxa-2-" + chars(12), slack},
        {"xoxr-" + chars(10), slack},
        {"xoxs-" + chars(10), slack},
        {"xoxc-" + chars(20), kNone},
        {"xoxb-" + chars(9), kNone},
        {"axoxb-" + chars(20), kNone},
        {"XOXB-" + chars(20), kNone},
    });
}

TEST(DetectSecret, GoogleApiKeysOfExactlyThirtyNineCharacters) {
    const auto google = std::optional<std::string_view>("a Google API key");
    expect_labels({
        {"AIza" + chars(35), google},
        {"key=AIzaSy" + chars(33) + "&callback=init", google},
        {"AIza" + chars(34), kNone},
        {"AIza" + chars(36), kNone},
        {"xAIza" + chars(35), kNone},
        {"aiza" + chars(35), kNone},
    });
}

TEST(DetectSecret, JsonWebTokens) {
    const auto jwt = std::optional<std::string_view>("a login token");
    const std::string token =
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
        "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkFubiJ9."
        "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
    expect_labels({
        {token, jwt},
        {"Authorization: Bearer " + token, jwt},
        {"eyJ12345678.eyJ12345678.12345678", jwt},
        {"eyJ1234567.eyJ12345678.12345678", kNone},
        {"eyJ12345678.eyJ12345678.1234567", kNone},
        {"eyJ12345678.abc12345678.12345678", kNone},
        {"eyJ12345678..12345678", kNone},
        {"xeyJ12345678.eyJ12345678.12345678", kNone},
        {"eyJ12345678.eyJ12345678.1234567\u00E9", kNone},
    });
}

TEST(DetectSecret, CardNumbersPassTheShapeTheDigitCountAndLuhn) {
    const auto card = std::optional<std::string_view>("a card number");
    expect_labels({
        {"4242 4242 4242 4242", card},
        {"4242-4242-4242-4242", card},
        {"4242424242424242", card},
        {"4242 4242-4242 4242", card},
        {"4222222222222", card},           // 13 digits
        {"378282246310005", card},         // 15 digits, no separators
        {"4242424242424242428", card},     // 19 digits
        {"4242 4242 4242 4241", kNone},    // last digit changed: Luhn fails
        {"42424242424242424242", kNone},   // 20 digits pass Luhn but are too many
        {"424242424242", kNone},           // 12 digits
        {"3782 822463 10005", kNone},      // Amex grouping is not the pattern's
        {"4242  4242 4242 4242", kNone},
        {"4242\u00A04242 4242 4242", kNone},
        {"4242 4242 4242 4242\n", kNone},  // the whole text must be the number
        {"card 4242 4242 4242 4242", kNone},
        {"4242.4242.4242.4242", kNone},
        // Any decimal digit fits the shape, but only ASCII digits are counted and checked.
        {"\u0664\u0662\u0664\u0662 \u0664\u0662\u0664\u0662 \u0664\u0662\u0664\u0662 \u0664\u0662\u0664\u0662", kNone},
        {"4242 4242 4242 \uFF14\uFF12\uFF14\uFF12", kNone},
        {"4242424242424242\u0663", card},
    });
}

TEST(DetectSecret, DetectorsAreTriedInOrder) {
    std::string both = "AKIAIOSFODNN7EXAMPLE\n-----BEGIN PRIVATE KEY-----\nxoxb-" + chars(20);
    EXPECT_EQ(detect_secret(both), "a private key");
    EXPECT_EQ(detect_secret("xoxb-" + chars(20) + " sk_live_" + chars(24)), "a Stripe key");
}

TEST(DetectSecret, OrdinaryTextIsNoSecret) {
    expect_labels({
        {"", kNone},
        {"Lunch at noon? The skies are clear; bring sk-etches and the AKIA folder.", kNone},
        {"const token = process.env.GITHUB_TOKEN;", kNone},
        {"https://example.com/search?q=eyJ", kNone},
        {"2024-05-17 12:30", kNone},
    });
}

TEST(DetectSecret, IllFormedUtf8NeverCrashes) {
    expect_labels({
        {"\xff\xfe", kNone},
        {"AKIAIOSFODNN7EXAMPLE\xff", "an AWS access key"},
        {"\xc3" "AKIAIOSFODNN7EXAMPLE", "an AWS access key"},
        {"4242 4242 4242 4242\xed\xa0\x80", kNone},
        {"\xf0\x9f\x98-----BEGIN PRIVATE KEY-----", "a private key"},
        {std::string("AKIAIOSFODNN7EXAMPLE\0", 21), "an AWS access key"},
    });
}

}  // namespace
}  // namespace fen
