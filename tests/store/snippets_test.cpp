/*
 * Follows snippets from saving to listing and deleting, with the vault off, unlocked and locked.
 * Tests go through the fixture's save() and list(), and look at the table with SQL where the
 * stored form matters. With a key in the store, save_snippet() leaves `body` NULL and fills
 * `cipher`, and list_snippets() opens it again. Once the key is cleared, sealed snippets still
 * list, but empty, and saving is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/snippets.hpp"
#include "store/vault_state.hpp"
#include "support/test_app.hpp"
#include "support/vault_key.hpp"
#include "vault/seal.hpp"

namespace fen {
namespace {

// Passed to each save as the present time, so created_at can be compared exactly.
constexpr int64_t kNow = 1'765'000'000'000;

std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Holds the app and a copy of the vault key. Tests start without a key in the store, so a snippet
// saved before unlock() is stored plain.
class Snippets : public ::testing::Test {
protected:
    TestApp t{kNow};
    Key key{};

    // Turns the vault on with a key in the slot, as enabling it does.
    void unlock() {
        // Kept in the fixture as well as in the store, so tests can seal and unseal bytes
        // themselves with the key the store uses.
        key = fixture::test_key(7);
        t.with_store([&](Store& s) { fixture::unlock(s, key); });
    }
    // Clears the store's key only; `key` in the fixture keeps its value.
    void lock() {
        t.with_store([](Store& s) { s.key.clear(); });
    }

    // Without an id this inserts a new snippet; with one it updates that row.
    Result<int64_t> save(std::optional<int64_t> id, std::string_view name, std::string_view keyword,
                         std::string_view body) {
        return t.with_store([&](Store& s) { return save_snippet(s, id, name, keyword, body, kNow); });
    }

    Result<std::vector<Snippet>> list() {
        return t.with_store([](Store& s) { return list_snippets(s); });
    }

    // Puts any bytes in place of a stored body, going round save_snippet(). `body` is set to NULL
    // as well, which gives the row the form of a sealed one.
    void set_cipher(int64_t id, std::span<const uint8_t> cipher) {
        t.with_store([&](Store& s) {
            auto stmt = s.db.prepare("UPDATE snippets SET body = NULL, cipher = ?1 WHERE id = ?2");
            stmt->bind_blob(1, cipher).bind(2, id);
            // A failing ASSERT returns from the lambda only, not from the test that called
            // set_cipher().
            ASSERT_TRUE(stmt->run());
        });
    }
};

TEST(SnippetKeyword, DropsEveryWhiteSpaceThenKeepsThirtyCharacters) {
    // Length is counted in characters, not bytes: 31 two-byte letters are cut to 30, which is 60
    // bytes. In the last case 70 characters shrink to 35 without the spaces, then to 30.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" ;sig  nature ", ";signature"},
        {"", ""},
        {" \t\n", ""},
        {"\u00a0;a\u2003b\u3000c", ";abc"},  // non-breaking, em and ideographic spaces
        {repeat("k", 40), repeat("k", 30)},
        {repeat("\u00fc", 31), repeat("\u00fc", 30)},
        // Spaces go first, so they do not use up the thirty.
        {repeat("a ", 35), repeat("a", 30)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(snippet_keyword(in), out) << in;
}

TEST_F(Snippets, ANewSnippetIsStoredAsGivenAndListedWithZeroUse) {
    // Each field has its own rule: the name is trimmed at both ends, the keyword loses inner
    // spaces too, and the body keeps its indentation and trailing spaces.
    auto id = save(std::nullopt, "  Signature ", " ;sig  nature ", "  Best,\n  Ann  ");
    ASSERT_TRUE(id);
    auto snippets = list();
    ASSERT_TRUE(snippets);
    EXPECT_EQ(*snippets, (std::vector<Snippet>{{*id, "Signature", ";signature", "  Best,\n  Ann  ", 0, 0}}));
    EXPECT_EQ(t.scalar("SELECT created_at FROM snippets"), kNow);
    EXPECT_EQ(snippets_json(*snippets).dump(),
              R"([{"id":1,"name":"Signature","keyword":";signature","body":"  Best,\n  Ann  ","uses":0,"usedAt":0}])");
}

TEST_F(Snippets, NameAndBodyAreValidated) {
    struct Case {
        std::string name;
        std::string body;
        const char* error;  // nullptr when accepted
    };
    // Name and body differ on white space: a name of nothing but spaces counts as empty, a body of
    // spaces is accepted. The body is limited to 100,000 characters, while a name of 10,000
    // passes.
    const std::vector<Case> cases = {
        {"", "x", "Give the snippet a name"},
        {" \t\u00a0", "x", "Give the snippet a name"},
        {"n", "", "A snippet needs some text (up to 100,000 characters)"},
        {"n", repeat("\u00e9", 100000), nullptr},  // 200,000 bytes, 100,000 characters
        {"n", repeat("x", 100001), "A snippet needs some text (up to 100,000 characters)"},
        {"n", "   ", nullptr},
        {repeat("long name ", 1000), "x", nullptr},
    };
    for (const auto& c : cases) {
        auto id = save(std::nullopt, c.name, "", c.body);
        if (c.error) {
            ASSERT_FALSE(id) << c.name;
            EXPECT_EQ(id.error().text, c.error);
        } else {
            EXPECT_TRUE(id) << c.name;
        }
    }
    // Three of the seven cases are accepted, so the four refused ones left no row behind.
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM snippets"), 3);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM snippets WHERE body = '   '"), 1);
}

TEST_F(Snippets, SavingWithAnIdKeepsUsesAndUsedAt) {
    int64_t id = *save(std::nullopt, "Old", "old", "old body");
    // Sets the use figures directly, to values that a save resetting them would visibly change.
    t.with_store([&](Store& s) { ASSERT_TRUE(s.db.exec("UPDATE snippets SET uses = 3, used_at = 42")); });

    EXPECT_EQ(save(id, "New", "new", "new body"), id);
    EXPECT_EQ(*list(), (std::vector<Snippet>{{id, "New", "new", "new body", 3, 42}}));

    // The id comes back even when no snippet has it.
    EXPECT_EQ(save(999, "Ghost", "", "boo"), 999);
    // Still one row: saving under an unknown id updates nothing and inserts nothing.
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM snippets"), 1);
}

TEST_F(Snippets, ListIsMostRecentlyUsedFirstThenByNameWithoutCase) {
    // Inserted in the reverse of the expected order, so a list sorted by id would fail. The
    // expected one is yankee (used at 200), zulu (100), then the two never used, Alpha before
    // beta.
    int64_t never_b = *save(std::nullopt, "beta", "", "b");
    int64_t never_a = *save(std::nullopt, "Alpha", "", "a");
    int64_t old = *save(std::nullopt, "zulu", "", "z");
    int64_t recent = *save(std::nullopt, "yankee", "", "y");
    t.with_store([&](Store& s) {
        ASSERT_TRUE(s.db.exec("UPDATE snippets SET used_at = 100, uses = 1 WHERE name = 'zulu'"));
        ASSERT_TRUE(s.db.exec("UPDATE snippets SET used_at = 200, uses = 2 WHERE name = 'yankee'"));
    });
    std::vector<int64_t> order;
    auto snippets = list();
    ASSERT_TRUE(snippets);
    for (const auto& s : *snippets) order.push_back(s.id);
    EXPECT_EQ(order, (std::vector<int64_t>{recent, old, never_a, never_b}));
}

TEST_F(Snippets, DeletingRemovesTheSnippetAndUnknownIdsSucceed) {
    int64_t id = *save(std::nullopt, "Gone", "", "soon");
    EXPECT_TRUE(t.with_store([&](Store& s) { return delete_snippet(s, id); }));
    EXPECT_TRUE(list()->empty());
    // Deleting the same id again finds no row and still counts as success.
    EXPECT_TRUE(t.with_store([&](Store& s) { return delete_snippet(s, id); }));
}

TEST_F(Snippets, WhileUnlockedBodiesAreSealedAndStillListed) {
    unlock();
    int64_t id = *save(std::nullopt, "Address", ";addr", "1 Rue de l\u2019\u00c9glise");
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM snippets WHERE body IS NULL AND cipher IS NOT NULL"), 1);
    // The sealed bytes are the body's own UTF-8, not a JSON record.
    t.with_store([&](Store& s) {
        auto stmt = s.db.prepare("SELECT cipher FROM snippets");
        ASSERT_TRUE(*stmt->step());
        auto plain = unseal(key, stmt->blob(0));
        ASSERT_TRUE(plain);
        EXPECT_EQ(std::string(plain->begin(), plain->end()), "1 Rue de l\u2019\u00c9glise");
    });
    EXPECT_EQ(list()->at(0).body, "1 Rue de l\u2019\u00c9glise");

    // Saving again while unlocked seals the new body too.
    ASSERT_TRUE(save(id, "Address", ";addr", "2 Main St"));
    // If the update had written the new text in the clear, `body` would not be NULL and this count
    // would be 0.
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM snippets WHERE body IS NULL"), 1);
    EXPECT_EQ(list()->at(0).body, "2 Main St");
}

// A snippet saved while unlocked has its name and keyword sealed with its body: while locked
// they list empty. One kept plain from before stays readable.
TEST_F(Snippets, WhileLockedSealedBodiesAndNamesListEmptyAndSavingIsRefused) {
    // Must be saved before unlock(): with a key in the store this body would be sealed too.
    int64_t plain = *save(std::nullopt, "Plain", "", "from before the vault");
    unlock();
    int64_t sealed = *save(std::nullopt, "Sealed", "", "secret");
    lock();

    auto snippets = list();
    ASSERT_TRUE(snippets);
    ASSERT_EQ(snippets->size(), 2u);
    // With the names sealed there is no name to order them by: in either order.
    if (snippets->at(0).id != plain) std::swap(snippets->at(0), snippets->at(1));
    EXPECT_EQ(snippets->at(0), (Snippet{plain, "Plain", "", "from before the vault", 0, 0}));
    EXPECT_EQ(snippets->at(1), (Snippet{sealed, "", "", "", 0, 0}));

    // The lock is checked before anything else about the input.
    for (auto id : {std::optional<int64_t>{}, std::optional<int64_t>{plain}}) {
        // Empty name and body would each be refused with another message, so getting the lock's
        // message shows which check runs first.
        auto r = save(id, "", "", "");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, "Unlock Fennimar first");
    }
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM snippets"), 2);
}

TEST_F(Snippets, ABodyThatDoesNotOpenFailsTheWholeListing) {
    unlock();
    // A good snippet next to the broken one: the listing gives an error and does not return the
    // readable part.
    ASSERT_TRUE(save(std::nullopt, "Readable", "", "fine"));
    int64_t bad = *save(std::nullopt, "Broken", "", "x");
    Key other{};
    other.fill(0x55);
    // Sealed with a key the store does not have, so opening it with the store's key fails.
    set_cipher(bad, seal(other, std::string_view("sealed elsewhere")));
    auto r = list();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "This item couldn't be decrypted");
}

TEST_F(Snippets, ABodyThatOpensToInvalidUtf8FailsWithTheDecodersText) {
    unlock();
    int64_t id = *save(std::nullopt, "Bytes", "", "x");
    // Indexes count bytes, not characters: in the second case the two-byte letter fills 0 and 1,
    // so the broken sequence starts at 2. Its two bytes are invalid because "x" follows; in the
    // third case the text simply ends there, which is reported as incomplete. The first literal is
    // split because "c" and "d" are hex digits and would be read as part of the \xff escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ab\xff" "cd", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xc3\xa9\xe2\x82" "x", "invalid utf-8 sequence of 2 bytes from index 2"},
        {"ok\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
    };
    for (const auto& [bytes, message] : cases) {
        // Sealed with the right key, so unsealing succeeds and the error can only come from
        // decoding the text.
        set_cipher(id, seal(key, std::string_view(bytes)));
        auto r = list();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, message);
    }
}

}  // namespace
}  // namespace fen
