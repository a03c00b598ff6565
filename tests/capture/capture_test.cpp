#include <gtest/gtest.h>

#include "capture/capture.hpp"
#include "store/vault_state.hpp"
#include "support/test_app.hpp"
#include "support/vault_key.hpp"
#include "vault/hash.hpp"
#include "vault/sealed.hpp"

namespace fen {
namespace {

constexpr int64_t kNow = 1'765'000'000'000;

struct Row {
    std::string kind;
    std::optional<std::string> text;
    std::string preview;
    bool has_cipher;
    int64_t bytes, lines, sensitive, uses, pinned, created_at, used_at;
    std::string hash;
    std::optional<std::string> source;
};

Row read_row(TestApp& t, int64_t id) {
    return t.with_store([&](Store& s) {
        auto stmt = s.db.prepare(
            "SELECT kind, text, preview, cipher IS NOT NULL, bytes, lines, sensitive, uses, pinned, created_at, "
            "used_at, hash, source FROM clips WHERE id = ?1");
        stmt->bind(1, id);
        EXPECT_TRUE(*stmt->step());
        return Row{stmt->text(0),  stmt->text_or_null(1), stmt->text(2),  stmt->int64(3) != 0, stmt->int64(4),
                   stmt->int64(5), stmt->int64(6),        stmt->int64(7), stmt->int64(8),      stmt->int64(9),
                   stmt->int64(10), stmt->text(11),       stmt->text_or_null(12)};
    });
}

void write_policy(TestApp& t, const std::string& policy) {
    t.with_store([&](Store& s) {
        Settings settings;
        settings.secretPolicy = policy;
        ASSERT_TRUE(write_settings(s.db, settings));
    });
}

// Turns the vault on with a key in the slot, as enabling it does, without sealing old rows.
Key unlock_with_fresh_key(TestApp& t) {
    Key key = fixture::test_key(1);
    t.with_store([&](Store& s) { fixture::unlock(s, key); });
    return key;
}

const std::string kPrivateKey = "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----";

TEST(CaptureText, HelloOnAFreshDatabaseStoresTheExpectedRow) {
    TestApp t(kNow);
    EXPECT_EQ(capture(*t.app, CaptureEvent{std::string("hello"), std::nullopt}), Outcome::Stored);
    Row row = read_row(t, 1);
    EXPECT_EQ(row.kind, "text");
    EXPECT_EQ(row.text, "hello");
    EXPECT_EQ(row.preview, "hello");
    EXPECT_FALSE(row.has_cipher);
    EXPECT_EQ(row.bytes, 5);
    EXPECT_EQ(row.lines, 1);
    EXPECT_EQ(row.sensitive, 0);
    EXPECT_EQ(row.uses, 0);
    EXPECT_EQ(row.pinned, 0);
    EXPECT_EQ(row.created_at, kNow);
    EXPECT_EQ(row.used_at, kNow);
    EXPECT_EQ(row.hash, "t:2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
    EXPECT_EQ(row.source, std::nullopt);
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});
}

TEST(CaptureText, SameTextAgainOnlyMovesUsedAt) {
    TestApp t(kNow);
    ASSERT_EQ(capture(*t.app, CaptureEvent{std::string("hello"), std::string("gedit")}), Outcome::Stored);
    t.events.take();
    t.clock.fix(kNow + 5000);
    EXPECT_EQ(capture(*t.app, CaptureEvent{std::string("hello"), std::string("other")}), Outcome::Refreshed);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
    Row row = read_row(t, 1);
    EXPECT_EQ(row.created_at, kNow);
    EXPECT_EQ(row.used_at, kNow + 5000);
    EXPECT_EQ(row.source, "gedit");
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});
}

TEST(CaptureText, PaddedTextIsAnotherClipWithTheSamePreview) {
    TestApp t;
    ASSERT_EQ(capture_text(*t.app, "  hello  ", std::nullopt), Outcome::Stored);
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    EXPECT_EQ(read_row(t, 1).preview, "hello");
    EXPECT_EQ(read_row(t, 2).preview, "hello");
    EXPECT_EQ(read_row(t, 1).bytes, 9);
}

TEST(CaptureText, SkipsBlankAndOversizedTextsWithoutATrace) {
    TestApp t;
    EXPECT_EQ(capture(*t.app, CaptureEvent{std::string(" \t\r\n\u00A0\u2003"), std::nullopt}), Outcome::Skipped);
    EXPECT_EQ(capture_text(*t.app, std::string(kMaxTextBytes + 1, 'a'), std::nullopt), Outcome::Skipped);
    EXPECT_EQ(capture_text(*t.app, std::string(kMaxTextBytes, 'a'), std::nullopt), Outcome::Stored);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
    EXPECT_EQ(t.scalar("SELECT bytes FROM clips"), static_cast<int64_t>(kMaxTextBytes));
    EXPECT_TRUE(t.events.take_names().empty());
}

TEST(CaptureText, SecretPolicySkipDropsAndNeverRefreshes) {
    TestApp t(kNow);
    write_policy(t, "mask");
    ASSERT_EQ(capture_text(*t.app, kPrivateKey, std::nullopt), Outcome::Stored);
    EXPECT_EQ(read_row(t, 1).sensitive, 1);
    write_policy(t, "skip");
    t.clock.fix(kNow + 1000);
    EXPECT_EQ(capture_text(*t.app, kPrivateKey, std::nullopt), Outcome::Skipped);
    EXPECT_EQ(read_row(t, 1).used_at, kNow);
    EXPECT_EQ(capture_text(*t.app, "AKIAIOSFODNN7EXAMPLE", std::nullopt), Outcome::Skipped);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
}

TEST(CaptureText, WithTheDataKeyTheRowIsSealedAndKeyed) {
    TestApp t;
    Key key = unlock_with_fresh_key(t);
    ASSERT_EQ(capture_text(*t.app, "secret words here", std::string("kate")), Outcome::Stored);
    Row row = read_row(t, 1);
    EXPECT_EQ(row.text, std::nullopt);
    EXPECT_EQ(row.preview, "");
    EXPECT_TRUE(row.has_cipher);
    EXPECT_EQ(row.hash.substr(0, 2), "v:");
    EXPECT_EQ(row.hash, keyed_hash(key, "t:" + sha256_hex(std::string_view("secret words here"))));
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips_fts WHERE clips_fts MATCH 'secret'"), 0);
    auto opened = t.with_store([&](Store& s) {
        auto stmt = s.db.prepare("SELECT cipher FROM clips WHERE id = 1");
        EXPECT_TRUE(*stmt->step());
        return open_sealed(key, stmt->blob(0));
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->text, "secret words here");
    EXPECT_EQ(opened->preview, "secret words here");
    // The same text under the same key finds the same row.
    EXPECT_EQ(capture_text(*t.app, "secret words here", std::nullopt), Outcome::Refreshed);
}

TEST(CaptureText, NothingIsStoredOrRefreshedWhileTheVaultIsLocked) {
    TestApp t(kNow);
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    unlock_with_fresh_key(t);
    t.with_store([](Store& s) { s.key.clear(); });
    t.clock.fix(kNow + 1000);
    EXPECT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Skipped);
    EXPECT_EQ(capture_text(*t.app, "new", std::nullopt), Outcome::Skipped);
    EXPECT_EQ(read_row(t, 1).used_at, kNow);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
}

TEST(CaptureText, KindIsClassifiedFromTheTrimmedText) {
    TestApp t;
    ASSERT_EQ(capture_text(*t.app, "  https://example.com/a?b=1 \n", std::nullopt), Outcome::Stored);
    EXPECT_EQ(read_row(t, 1).kind, "link");
}

TEST(CaptureText, FailsWhenTheDatabaseRefusesTheInsert) {
    TestApp t;
    t.with_store([](Store& s) { ASSERT_TRUE(s.db.exec("CREATE TRIGGER no_clips BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'full'); END;")); });
    EXPECT_EQ(capture(*t.app, CaptureEvent{std::string("hello"), std::nullopt}), Outcome::Failed);
    EXPECT_TRUE(t.events.take_names().empty());
}

}  // namespace
}  // namespace fen
