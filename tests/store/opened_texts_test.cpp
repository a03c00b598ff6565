// The opened texts kept while the vault is unlocked: a search over them gives what opening
// every row gives, follows every change to the history, and nothing is left after locking.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "store/clip_fixture.hpp"
#include "store/clip_ops.hpp"
#include "store/clip_row.hpp"
#include "store/query.hpp"
#include "support/test_app.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace fen {
namespace {

using namespace fixture;

// Waits (without a wall-clock assertion) until the texts are built and current.
void wait_ready(Store& s) {
    for (int i = 0; i < 60'000; ++i) {
        auto ready = s.opened.ready(s);
        ASSERT_TRUE(ready) << ready.error().text;
        if (*ready) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the opened texts were never built";
}

std::vector<std::string> search(Store& s, const std::string& text, uint32_t limit = 0, uint32_t offset = 0,
                                std::optional<std::string> kind = std::nullopt) {
    Query q;
    q.text = text;
    q.limit = limit;
    q.offset = offset;
    q.kind = std::move(kind);
    auto rows = query_clips(s, q, kNow);
    EXPECT_TRUE(rows) << rows.error().text;
    std::vector<std::string> out;
    if (rows) {
        for (const auto& r : *rows) out.push_back(clip_row_json(r).dump());
    }
    return out;
}

void fill(Store& s) {
    const std::vector<std::string> texts = {
        "intro\nsecond BAR has foo and FOObar\nbar foo", "only foo here", "Bar, then Foo", "Dear \u00C9mile Zola",
        "x\n\u0130stanbul   trip\n", "wow!!! yes", "straSSe and STRA\u00DFE", "caf\u00E9 CAF\u00C9 cafe"};
    auto tx = Transaction::begin(s.db);
    ASSERT_TRUE(tx);
    for (int i = 0; i < 600; ++i) {
        NewClip c{texts[i % texts.size()] + " " + std::to_string(i)};
        c.sensitive = i % 13 == 0;
        c.pinned = i % 41 == 0;
        c.used_at = kNow - static_cast<int64_t>((i * 277) % 600) * 1000;
        if (i % 17 == 0) {
            c.kind = "image";
            c.text = "Picture " + std::to_string(i) + "\u00D7480";
        }
        insert_clip(s, c);
    }
    ASSERT_TRUE(tx->commit());
}

const std::vector<std::string> kTexts = {"foo bar", "FOO", "\u00E9mile", "istanbul", "trip", "!!!", "stra\u00DFe",
                                         "caf\u00E9", "picture 4", "1",  "zzz", "  Foo   BAR 1 "};

TEST(OpenedTexts, SearchGivesWhatOpeningEveryRowGives) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        fill(s);
        // Without the kept texts every row is opened.
        std::vector<std::vector<std::string>> expected;
        for (const auto& text : kTexts) {
            for (auto [limit, offset] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {3, 2}, {20, 35}}) {
                expected.push_back(search(s, text, limit, offset));
                expected.push_back(search(s, text, limit, offset, "image"));
            }
        }
        ASSERT_TRUE(s.opened.start(s));
        wait_ready(s);
        EXPECT_GT(s.opened.memory_bytes(), 0u);
        size_t i = 0;
        for (const auto& text : kTexts) {
            for (auto [limit, offset] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {3, 2}, {20, 35}}) {
                EXPECT_EQ(search(s, text, limit, offset), expected[i++]) << text << " " << limit << "/" << offset;
                EXPECT_EQ(search(s, text, limit, offset, "image"), expected[i++]) << text << " image";
            }
        }
    });
}

// A long text's haystack is scanned for its first part only, beyond it a search asks the
// text's vocabulary, and its page row is made from the preview and first 32 KB kept beside it:
// what comes back is still what the index gives without the vault, a match far beyond the
// first part included (its row shows its preview), and a phrase whose words all occur but
// never together is not found.
TEST(OpenedTexts, ALongTextIsFoundBeyondItsFirstPartAsTheIndexFindsIt) {
    std::string text = "Café opening line\nsecond line\n";
    for (int i = 0; i < 12000; ++i) text += i % 2 ? "ipsum " : "lorem ";
    text += "the Zanzibar harbour at its end, lorem";
    const std::vector<std::string> queries = {"zanz",    "zanzibar harbour", "harbour-zanzibar", "the-zanzibar",
                                              "ipsum-zanzibar", "lorem zanz", "cafe harb", "zanzibar port",
                                              "opening", "end lorem", "ipsum-lorem-ipsum"};
    auto run = [&](bool vault) {
        TestApp t;
        std::vector<std::string> out;
        t.with_store([&](Store& s) {
            if (vault) unlock(s, test_key(3));
            insert_clip(s, {text, false, false, std::nullopt, kNow - 1});
            insert_clip(s, {"a short zanzibar note", false, false, std::nullopt, kNow - 2});
            if (vault) {
                ASSERT_TRUE(s.opened.start(s));
                wait_ready(s);
            }
            for (const auto& q : queries) {
                std::string line = q + " ->";
                for (const auto& row : search(s, q)) line += " " + row;
                out.push_back(line);
            }
        });
        return out;
    };
    auto plain = run(false);
    auto sealed = run(true);
    ASSERT_EQ(plain.size(), queries.size());
    ASSERT_EQ(sealed.size(), queries.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(sealed[i], plain[i]);
    // What the index gives, so that the comparison is not of two empty lists.
    EXPECT_NE(plain[0].find("\"preview\":\"Café opening line"), std::string::npos) << plain[0];
    EXPECT_NE(plain[0].find("\"snippet\":null"), std::string::npos) << plain[0];
    EXPECT_NE(plain[0].find("short"), std::string::npos) << plain[0];
    EXPECT_NE(plain[1].find("Café opening line"), std::string::npos) << plain[1];
    EXPECT_EQ(plain[4].find("Café opening line"), std::string::npos) << plain[4];
    EXPECT_EQ(plain[7], "zanzibar port ->");
    EXPECT_NE(plain[8].find(R"("snippet":"Café \u0001opening\u0002 line)"), std::string::npos) << plain[8];
}

TEST(OpenedTexts, FollowCapturesChangesAndDeletes) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        int64_t first = insert_clip(s, {"first needle", false, false, std::nullopt, kNow - 10});
        int64_t second = insert_clip(s, {"second needle", false, false, std::nullopt, kNow - 20});
        ASSERT_TRUE(s.opened.start(s));
        wait_ready(s);
        EXPECT_EQ(search(s, "needle").size(), 2u);

        // Added after the build, while the vault is unlocked.
        int64_t third = insert_clip(s, {"third NEEDLE", false, false, std::nullopt, kNow});
        Query q;
        q.text = "needle";
        auto rows = query_clips(s, q, kNow);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 3u);
        EXPECT_EQ((*rows)[0].id, third);
        EXPECT_EQ((*rows)[0].snippet, "third \u0001NEEDLE\u0002");

        ASSERT_TRUE(s.db.exec(("DELETE FROM clips WHERE id = " + std::to_string(first)).c_str()));
        ASSERT_TRUE(s.db.exec(("UPDATE clips SET sensitive = 1 WHERE id = " + std::to_string(third)).c_str()));
        auto stmt = s.db.prepare("UPDATE clips SET cipher = ?1 WHERE id = ?2");
        stmt->bind_blob(1, seal_content(s.key.key(), "second haystack", "second haystack")).bind(2, second);
        ASSERT_TRUE(stmt->run());
        EXPECT_TRUE(search(s, "needle").empty());
        EXPECT_EQ(search(s, "haystack").size(), 1u);
    });
}

// A clearing empties the table at once, which the update hook does not see: the cleared
// clips' texts are wiped all the same, and the kept ones still found.
TEST(OpenedTexts, FollowAClearingOfTheHistory) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        int64_t kept = insert_clip(s, {"kept needle", false, true, std::nullopt, kNow - 10});
        std::vector<int64_t> loose;
        for (int i = 0; i < 3; ++i) loose.push_back(insert_clip(s, {"loose needle " + std::to_string(i)}));
        ASSERT_TRUE(s.opened.start(s));
        wait_ready(s);
        ASSERT_EQ(search(s, "needle").size(), 4u);

        EXPECT_EQ(clear_history(s, false), 3);
        wait_ready(s);
        OpenedTexts::Kept k;
        for (int64_t id : loose) EXPECT_EQ(s.opened.find(id, k), OpenedTexts::Found::Unknown) << id;
        EXPECT_EQ(s.opened.find(kept, k), OpenedTexts::Found::Text);
        EXPECT_EQ(search(s, "needle").size(), 1u);

        EXPECT_EQ(clear_history(s, true), 1);
        wait_ready(s);
        EXPECT_EQ(s.opened.find(kept, k), OpenedTexts::Found::Unknown);
        EXPECT_TRUE(search(s, "needle").empty());
    });
}

TEST(OpenedTexts, LockingWipesThemAndAnotherKeyIsNeverServed) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        insert_clip(s, {"hello one"});
        ASSERT_TRUE(s.opened.start(s));
        wait_ready(s);
        ASSERT_EQ(search(s, "hello").size(), 1u);

        ASSERT_TRUE(vault_lock(s));
        EXPECT_EQ(s.opened.memory_bytes(), 0u);
        EXPECT_TRUE(search(s, "hello").empty());

        // Back in the slot: opened again. A key put in the slot behind its back is not the
        // one the texts were opened with, so they are dropped rather than served.
        s.key.fill(test_key(3));
        ASSERT_TRUE(s.opened.start(s));
        wait_ready(s);
        EXPECT_EQ(search(s, "hello").size(), 1u);
        s.key.fill(test_key(9));
        EXPECT_TRUE(search(s, "hello").empty());
        EXPECT_EQ(s.opened.memory_bytes(), 0u);
        s.key.clear();
        EXPECT_TRUE(search(s, "hello").empty());
    });
}

// Locking while the texts are still being opened stops the build and keeps nothing.
TEST(OpenedTexts, LockingDuringTheBuildStopsIt) {
    TestApp t;
    t.with_store([](Store& s) {
        unlock(s, test_key(3));
        fill(s);
        ASSERT_TRUE(s.opened.start(s));
        ASSERT_TRUE(vault_lock(s));
        EXPECT_EQ(s.opened.memory_bytes(), 0u);
        auto ready = s.opened.ready(s);
        ASSERT_TRUE(ready);
        EXPECT_FALSE(*ready);
    });
}

}  // namespace
}  // namespace fen
