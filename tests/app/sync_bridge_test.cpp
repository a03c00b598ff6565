// Two or three computers, each a headless bridge on its own data folder, sharing one sync
// folder without any sync program between them: what one does reaches the others at their
// next pass, concurrent changes end the same on all, and nothing in the folder reads.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "support/bridge_session.hpp"
#include "support/data_files.hpp"
#include "support/temp_dir.hpp"
#include "sync/item_state.hpp"
#include "sync/log_file.hpp"
#include "sync/sync_key.hpp"
#include "vault/hash.hpp"

namespace fen {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
constexpr const char* kPassphrase = "carried by the folder";

// Formats up to a few KiB travel inside the change files, larger ones as files of their own.
const std::string kSmallHtml = "<meta charset=\"utf-8\"><b>Quarterly</b> figures";
const std::string kLargeHtml = "<table>" + [] {
    std::string rows;
    for (int i = 0; i < 3000; ++i) rows += "<tr><td>row " + std::to_string(i) + "</td></tr>";
    return rows;
}() + "</table>";

class SyncBridge : public ::testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        fs::create_directories(folder());
    }
    fs::path folder() const { return dir_.path() / "Sync"; }

    // A computer with its own data folder, sync turned on.
    Bridge& computer(const std::string& name, const char* passphrase = kPassphrase, const fs::path& in = {}) {
        auto& bridge = *(bridges_[name] = std::make_unique<Bridge>(dir_.path() / name));
        if (passphrase) {
            bridge.ok("sync_enable", {{"folder", (in.empty() ? folder() : in).string()}, {"passphrase", passphrase}});
        }
        return bridge;
    }
    // The same computer's program started again on its data folder.
    Bridge& restart(const std::string& name) {
        bridges_[name].reset();
        return *(bridges_[name] = std::make_unique<Bridge>(dir_.path() / name));
    }

    static json clips(Bridge& b) { return b.ok("list_clips", {{"query", json::object()}}); }
    // The clip whose preview is this text, or null.
    static json clip(Bridge& b, const std::string& text) {
        for (const auto& row : clips(b)) {
            if (row["preview"] == text) return row;
        }
        return nullptr;
    }
    static void capture(Bridge& b, const std::string& text) {
        ASSERT_EQ(b.ok("harness.capture", {{"text", text}}), "stored");
    }
    // A small picture of 6 × 4 pixels, different for each seed.
    static void capture_picture(Bridge& b, int seed) {
        std::string rgba;
        for (int i = 0; i < 6 * 4; ++i) {
            rgba += std::string{char(i * 10 + seed), char(200 - i * 7), char(i * 3), char(255)};
        }
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(rgba.data()), rgba.size());
        ASSERT_EQ(b.ok("harness.capture", {{"picture", {{"width", 6}, {"height", 4}, {"rgba", base64_encode(bytes)}}}}),
                  "stored");
    }
    // A copy in another program with formats beside its text, {"text/html": "<b>…</b>"}, seen
    // by the watcher.
    static void copy_with_formats(Bridge& b, const std::string& text, const json& kept) {
        b.ok("harness.copy_elsewhere", {{"text", text}, {"kept", kept}, {"source", "firefox"}});
        json outcome = b.ok("harness.poll");
        ASSERT_TRUE(outcome == "stored" || outcome == "refreshed") << outcome;
    }
    // The formats the clip puts back on the clipboard beside its text.
    static json formats_given_back(Bridge& b, const std::string& text) {
        json row = clip(b, text);
        if (row.is_null()) return "no clip " + text;
        b.ok("copy_clip", {{"id", row["id"]}, {"paste", false}});
        return b.ok("harness.clipboard")["kept"];
    }
    static json now(Bridge& b) { return b.ok("sync_now"); }
    // The previews with their pinned flag, newest first: what two computers must agree on.
    static std::vector<std::string> history(Bridge& b) {
        std::vector<std::string> out;
        for (const auto& row : clips(b)) {
            out.push_back(row["preview"].get<std::string>() + (row["pinned"].get<bool>() ? " (pinned)" : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path device_folder_of(const std::string& file_name) {
        for (const auto& entry : fs::recursive_directory_iterator(folder())) {
            if (entry.path().filename() == file_name) return entry.path().parent_path();
        }
        return {};
    }

    TempDir dir_;
    std::map<std::string, std::unique_ptr<Bridge>> bridges_;
};

// Two computers that turn sync on at the same moment, each in its own copy of the folder before
// the sync program has carried either's key file across. Then the sync program puts the copies
// together: one key file stays under the folder's name, the other becomes a conflict copy or
// (as Syncthing does with two files there before the computers first met) is gone, and from
// then on the two are one folder.
class SyncAtTheSameMoment : public SyncBridge {
protected:
    enum class Kept { A, B, OnlyA, OnlyB };
    fs::path copy_of(const std::string& name) const { return dir_.path() / ("Sync-" + name); }

    void SetUp() override {
        SyncBridge::SetUp();
        fs::create_directories(copy_of("a"));
        fs::create_directories(copy_of("b"));
    }
    // The sync program's merge: B's copy into A's, and B's copy a link to A's from then on.
    void merge(Kept kept) {
        const fs::path a = copy_of("a"), b = copy_of("b");
        const fs::path conflict = a / "fennimar-sync.sync-conflict-20270103-101010-ABCDEFG.json";
        if (kept == Kept::A || kept == Kept::OnlyA) {
            fs::rename(b / "fennimar-sync.json", conflict);
        } else {
            fs::rename(a / "fennimar-sync.json", conflict);
            fs::rename(b / "fennimar-sync.json", a / "fennimar-sync.json");
        }
        if (kept == Kept::OnlyA || kept == Kept::OnlyB) fs::remove(conflict);
        for (const auto& entry : fs::directory_iterator(b)) fs::rename(entry.path(), a / entry.path().filename());
        fs::remove(b);
        fs::create_directory_symlink(a, b);
    }
    // A computer turned on in its own copy of the folder; A's clock a second behind B's, so that
    // A's key file is the older one, which every computer settles on while it is there.
    Bridge& turned_on(const std::string& name) {
        Bridge& c = computer(name, nullptr);
        c.ok("harness.clock", {{"now", 1'767'000'000'000 + (name == "a" ? 0 : 1000)}});
        c.ok("sync_enable", {{"folder", copy_of(name).string()}, {"passphrase", kPassphrase}});
        return c;
    }
    // No file of the folder is taken for a damaged one: another computer's files under the key
    // that lost are told apart.
    static void expect_nothing_damaged(const json& status) {
        for (const auto& s : status["skipped"]) EXPECT_NE(s["reason"], "cut short or damaged") << s.dump();
    }
};

TEST_F(SyncAtTheSameMoment, BothEndWithOneHistoryWhicheverKeyFileTheSyncProgramKept) {
    const std::map<Kept, const char*> cases = {{Kept::A, "A's key file kept, B's a conflict copy"},
                                               {Kept::B, "B's key file kept, A's a conflict copy"},
                                               {Kept::OnlyA, "A's key file kept, B's gone"},
                                               {Kept::OnlyB, "B's key file kept, A's gone"}};
    for (const auto& [kept, name] : cases) {
        SCOPED_TRACE(name);
        SetUp();
        Bridge& a = turned_on("a");
        Bridge& b = turned_on("b");
        capture(a, "copied on a");
        capture(b, "copied on b");
        b.ok("pin_clips", {{"ids", {clip(b, "copied on b")["id"]}}, {"pinned", true}});
        now(a);
        now(b);
        merge(kept);
        // With the losing key file still in the folder, the files sealed under it are told apart.
        const bool copy_kept = kept == Kept::A || kept == Kept::B;
        for (int round = 0; round < 2; ++round) {
            for (Bridge* computer : {&a, &b}) {
                json status = now(*computer);
                if (copy_kept) expect_nothing_damaged(status);
            }
        }
        json on_a = now(a), on_b = now(b);
        EXPECT_EQ(history(a), (std::vector<std::string>{"copied on a", "copied on b (pinned)"})) << on_a.dump();
        EXPECT_EQ(history(b), history(a)) << on_b.dump();
        for (const json& status : {on_a, on_b}) {
            EXPECT_EQ(status["lastError"], nullptr);
            EXPECT_EQ(status["rejoin"], nullptr);
            EXPECT_EQ(status["skipped"], json::array());
            EXPECT_EQ(status["devices"].size(), 1u);
        }
        // And on from there, both ways, under the one key.
        b.ok("delete_clips", {{"ids", {clip(b, "copied on a")["id"]}}});
        capture(a, "after the merge");
        now(b);
        now(a);
        now(b);
        EXPECT_EQ(history(a), (std::vector<std::string>{"after the merge", "copied on b (pinned)"}));
        EXPECT_EQ(history(b), history(a));
        // Only the key that won seals anything: a third computer gets it all.
        Bridge& c = computer("c", kPassphrase, copy_of("a"));
        now(c);
        EXPECT_EQ(history(c), history(a));
        bridges_.clear();
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
    }
}

TEST_F(SyncAtTheSameMoment, WithThePassphraseGoneTheComputerWhoseKeyLostAsksForItAndJoins) {
    // The passphrase goes with the program, and when the vault is locked.
    // A's key file is the older: B asks while it is there, A when only B's is left.
    struct Case {
        bool restarted;
        Kept kept;
        const char* asks;
        const char* name;
    };
    for (const auto& [restarted, kept, asks, name] :
         std::vector<Case>{{true, Kept::A, "b", "restarted, A's key file kept"},
                           {false, Kept::B, "b", "locked and unlocked, B's key file kept"},
                           {true, Kept::OnlyB, "a", "restarted, only B's key file left"}}) {
        SCOPED_TRACE(name);
        SetUp();
        for (const char* name : {"a", "b"}) {
            Bridge& c = turned_on(name);
            if (!restarted) c.ok("vault_enable", {{"passphrase", "vault passphrase"}});
            capture(c, std::string("copied on ") + name);
            now(c);
        }
        // Both are without the passphrase before the sync program has carried anything.
        for (const char* name : {"a", "b"}) {
            if (restarted) {
                restart(name);
            } else {
                bridges_[name]->ok("vault_lock");
                bridges_[name]->ok("vault_unlock", {{"passphrase", "vault passphrase"}});
            }
        }
        Bridge& a = *bridges_["a"];
        Bridge& b = *bridges_["b"];
        merge(kept);
        json on_a = now(a), on_b = now(b);
        // The computer whose key won goes on; the other asks, and does nothing else.
        const bool a_lost = std::string(asks) == "a";
        Bridge& lost = a_lost ? a : b;
        Bridge& won = a_lost ? b : a;
        json asked = a_lost ? on_a : on_b;
        EXPECT_EQ(asked["rejoin"], "Another computer turned sync on at the same time. Enter the sync passphrase again to join it.");
        EXPECT_EQ(asked["lastError"], nullptr);
        EXPECT_EQ((a_lost ? on_b : on_a)["rejoin"], nullptr);
        EXPECT_EQ(now(lost)["rejoin"], asked["rejoin"]);
        const auto before = history(lost);
        EXPECT_EQ(before.size(), 1u);

        // A wrong passphrase is told, and changes nothing.
        json wrong = lost.call("sync_rejoin", {{"passphrase", "not the passphrase at all"}});
        EXPECT_EQ(wrong["error"], "That isn't the sync passphrase your other computers use. Nothing was synced.");
        EXPECT_EQ(lost.ok("sync_status")["rejoin"], asked["rejoin"]);
        now(lost);
        EXPECT_EQ(history(lost), before);

        json joined = lost.ok("sync_rejoin", {{"passphrase", kPassphrase}});
        EXPECT_EQ(joined["rejoin"], nullptr);
        EXPECT_EQ(joined["lastError"], nullptr);
        now(won);
        now(lost);
        EXPECT_EQ(history(lost), (std::vector<std::string>{"copied on a", "copied on b"}));
        EXPECT_EQ(history(won), history(lost));
        // Settled: started again, nothing is asked.
        if (restarted) {
            Bridge& again = restart(asks);
            EXPECT_EQ(now(again)["rejoin"], nullptr);
            EXPECT_EQ(now(again)["lastError"], nullptr);
        }
        bridges_.clear();
        fs::remove_all(dir_.path());
        fs::create_directories(dir_.path());
    }
}

TEST_F(SyncBridge, ACopyReachesTheOtherComputerAndItsPinAndDeletionComeBack) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    capture(a, "the note copied on the laptop");
    now(a);
    json status = now(b);
    json on_b = clip(b, "the note copied on the laptop");
    ASSERT_FALSE(on_b.is_null()) << status.dump();
    EXPECT_EQ(status["lastError"], nullptr);
    ASSERT_EQ(status["devices"].size(), 1u);

    b.ok("pin_clips", {{"ids", {on_b["id"]}}, {"pinned", true}});
    now(b);
    now(a);
    EXPECT_TRUE(clip(a, "the note copied on the laptop")["pinned"].get<bool>());

    a.ok("delete_clips", {{"ids", {clip(a, "the note copied on the laptop")["id"]}}});
    now(a);
    now(b);
    EXPECT_TRUE(clip(b, "the note copied on the laptop").is_null());
    EXPECT_TRUE(clips(b).empty());
}

TEST_F(SyncBridge, ClearingTheHistoryClearsItEverywhereAndKeepsWhatClearingKeeps) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    capture(a, "loose one");
    capture(a, "loose two");
    capture(a, "kept by its pin");
    a.ok("pin_clips", {{"ids", {clip(a, "kept by its pin")["id"]}}, {"pinned", true}});
    now(a);
    now(b);
    ASSERT_EQ(clips(b).size(), 3u);
    EXPECT_EQ(a.ok("clear_history", {{"everything", false}}), 2);
    now(a);
    now(b);
    EXPECT_EQ(history(b), std::vector<std::string>{"kept by its pin (pinned)"});
}

TEST_F(SyncBridge, FoldersAndSnippetsTravelWithTheClipsFiledInThem) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    capture(a, "filed away");
    json work = a.ok("save_folder", {{"id", nullptr}, {"name", "Work"}, {"color", "#73C2FF"}});
    a.ok("move_clips", {{"ids", {clip(a, "filed away")["id"]}}, {"folder", work}});
    json sig = a.ok("save_snippet", {{"id", nullptr}, {"name", "Signature"}, {"keyword", ";sig"}, {"body", "Kind regards"}});
    now(a);
    now(b);
    json folders = b.ok("folders");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]["name"], "Work");
    EXPECT_EQ(folders[0]["color"], "#73C2FF");
    EXPECT_EQ(clip(b, "filed away")["folderId"], folders[0]["id"]);
    ASSERT_EQ(b.ok("snippets").size(), 1u);
    EXPECT_EQ(b.ok("snippets")[0]["keyword"], ";sig");

    // Renamed and edited on B, back on A.
    b.ok("save_folder", {{"id", folders[0]["id"]}, {"name", "Job"}, {"color", "#FFE45C"}});
    b.ok("save_snippet",
         {{"id", b.ok("snippets")[0]["id"]}, {"name", "Signature"}, {"keyword", ";sig"}, {"body", "Best wishes"}});
    now(b);
    now(a);
    EXPECT_EQ(a.ok("folders")[0]["name"], "Job");
    EXPECT_EQ(a.ok("snippets")[0]["body"], "Best wishes");

    // Deleted on A: gone on B, and the clip stays there out of the folder.
    a.ok("delete_folder", {{"id", work}});
    a.ok("delete_snippet", {{"id", sig}});
    now(a);
    now(b);
    EXPECT_TRUE(b.ok("folders").empty());
    EXPECT_TRUE(b.ok("snippets").empty());
    EXPECT_EQ(clip(b, "filed away")["folderId"], nullptr);
}

TEST_F(SyncBridge, AnImportedHistoryGoesToTheOtherComputersToo) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    json file = {{"app", "Fennimar"},
                 {"version", 2},
                 {"folders", {{{"id", 7}, {"name", "Imported"}, {"color", "#73C2FF"}}}},
                 {"clips",
                  {{{"kind", "text"}, {"text", "from an old export"}, {"createdAt", 1'700'000'000'000}, {"pinned", true},
                    {"folderId", 7}}}},
                 {"snippets", {{{"name", "Old"}, {"keyword", ";old"}, {"body", "from the export"}}}}};
    a.ok("import_history", {{"text", file.dump()}});
    now(a);
    now(b);
    json row = clip(b, "from an old export");
    ASSERT_FALSE(row.is_null());
    EXPECT_TRUE(row["pinned"].get<bool>());
    EXPECT_EQ(b.ok("folders")[0]["name"], "Imported");
    EXPECT_EQ(row["folderId"], b.ok("folders")[0]["id"]);
    EXPECT_EQ(b.ok("snippets")[0]["body"], "from the export");
}

TEST_F(SyncBridge, AnUndoneDeletionBringsTheClipBackEverywhere) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    a.ok("harness.clock", {{"now", 1'767'000'000'000}});
    capture(a, "deleted, then not");
    now(a);
    now(b);
    a.ok("delete_clips", {{"ids", {clip(a, "deleted, then not")["id"]}}});
    now(a);
    now(b);
    ASSERT_TRUE(clip(b, "deleted, then not").is_null());
    EXPECT_EQ(a.ok("undo_delete"), 1);
    now(a);
    now(b);
    EXPECT_FALSE(clip(b, "deleted, then not").is_null());
}

TEST_F(SyncBridge, TheSameTextCopiedOnBothIsOneClip) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    capture(a, "copied twice");
    capture(b, "copied twice");
    now(a);
    now(b);
    now(a);
    EXPECT_EQ(clips(a).size(), 1u);
    EXPECT_EQ(clips(b).size(), 1u);
}

TEST_F(SyncBridge, ConcurrentPinAndDeleteEndTheSameOnBoth) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    capture(a, "contested");
    capture(a, "left alone");
    now(a);
    now(b);
    ASSERT_FALSE(clip(b, "contested").is_null());
    // Neither has seen the other's change when it makes its own.
    a.ok("pin_clips", {{"ids", {clip(a, "contested")["id"]}}, {"pinned", true}});
    b.ok("delete_clips", {{"ids", {clip(b, "contested")["id"]}}});
    now(a);
    now(b);
    now(a);
    EXPECT_EQ(history(a), history(b));
    EXPECT_EQ(history(a), std::vector<std::string>{"left alone"});
}

TEST_F(SyncBridge, AWrongPassphraseAppliesNothingAndSaysSo) {
    Bridge& a = computer("a");
    capture(a, "only for the right passphrase");
    now(a);
    Bridge& b = computer("b", nullptr);
    json reply = b.call("sync_enable", {{"folder", folder().string()}, {"passphrase", "not the same passphrase"}});
    EXPECT_EQ(reply["error"], "That isn't the sync passphrase your other computers use. Nothing was synced.");
    EXPECT_TRUE(clips(b).empty());
    EXPECT_FALSE(b.ok("sync_status")["on"].get<bool>());
    // Nor does anything else turn it on by halves.
    struct Refusal {
        json args;
        const char* error;
    };
    for (const auto& r : std::vector<Refusal>{
             {{{"folder", folder().string()}, {"passphrase", "short"}}, "The sync passphrase needs at least 8 characters"},
             {{{"folder", "Sync"}, {"passphrase", kPassphrase}}, "Choose a folder that exists for sync"},
             {{{"folder", (folder() / "missing").string()}, {"passphrase", kPassphrase}},
              "Choose a folder that exists for sync"},
         }) {
        EXPECT_EQ(b.call("sync_enable", r.args)["error"], r.error);
    }
    b.ok("vault_enable", {{"passphrase", "vault passphrase"}});
    b.ok("vault_lock");
    EXPECT_EQ(b.call("sync_enable", {{"folder", folder().string()}, {"passphrase", kPassphrase}})["error"],
              "Unlock Fennimar first");
    EXPECT_FALSE(b.ok("sync_status")["on"].get<bool>());
    // sync_now with sync off does nothing at all.
    now(b);
    EXPECT_TRUE(clips(b).empty());
}

TEST_F(SyncBridge, NothingCopiedIsReadableInTheSyncFolder) {
    const std::string marker = "zephyrquartzmarkerword";
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    capture(a, "a line with " + marker + " in it");
    // In formats too: in the change file and in a file of their own.
    const std::string small_html = "<i>" + marker + "</i>";
    const std::string large_html = kLargeHtml + "<p>" + marker + "</p>";
    copy_with_formats(a, "formatted", {{"text/html", small_html}});
    copy_with_formats(a, "formatted at length", {{"text/html", large_html}});
    a.ok("save_folder", {{"id", nullptr}, {"name", "folder " + marker}, {"color", "#73C2FF"}});
    a.ok("save_snippet", {{"id", nullptr}, {"name", "snip " + marker}, {"keyword", ";m"}, {"body", marker + " body"}});
    now(a);
    now(b);
    ASSERT_FALSE(clip(b, "a line with " + marker + " in it").is_null());
    EXPECT_EQ(b.ok("folders")[0]["name"], "folder " + marker);
    EXPECT_EQ(b.ok("snippets")[0]["body"], marker + " body");
    EXPECT_EQ(formats_given_back(b, "formatted"), json({{"text/html", small_html}}));
    EXPECT_EQ(formats_given_back(b, "formatted at length"), json({{"text/html", large_html}}));
    EXPECT_EQ(files_holding(folder(), marker), std::vector<std::string>{});
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    if (std::string(host).size() >= 4) EXPECT_EQ(files_holding(folder(), host), std::vector<std::string>{});
}

TEST_F(SyncBridge, FormattedTextArrivesWithItsFormatsAndTheNewestCopysFormatsReplaceThem) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    // B keeps what arrives sealed under its vault.
    b.ok("vault_enable", {{"passphrase", "vault passphrase"}});
    const json small{{"text/html", kSmallHtml}, {"text/rtf", "{\\rtf1 {\\b Quarterly} figures}"}};
    const json large{{"text/html", kLargeHtml}};
    copy_with_formats(a, "Quarterly figures", small);
    copy_with_formats(a, "the big table", large);
    now(a);
    now(b);
    EXPECT_EQ(formats_given_back(b, "Quarterly figures"), small);
    EXPECT_EQ(formats_given_back(b, "the big table"), large);
    EXPECT_EQ(files_holding(dir_.path() / "b", "charset=\"utf-8\"><b>Quarterly</b>"), std::vector<std::string>{});
    EXPECT_EQ(files_holding(dir_.path() / "b", "<tr><td>row 2999</td></tr>"), std::vector<std::string>{});

    // The same texts copied again on B with other formatting, or with none: A takes B's.
    const json bold_only{{"text/html", "<b>Quarterly figures</b>"}};
    copy_with_formats(b, "Quarterly figures", bold_only);
    copy_with_formats(b, "the big table", json::object());
    now(b);
    now(a);
    EXPECT_EQ(formats_given_back(a, "Quarterly figures"), bold_only);
    EXPECT_EQ(formats_given_back(a, "the big table"), json::object());
    EXPECT_EQ(clips(a).size(), 2u);
    // Copying back on A (a use, not a new copy) changes nothing of them on B.
    now(a);
    now(b);
    EXPECT_EQ(formats_given_back(b, "Quarterly figures"), bold_only);
    EXPECT_EQ(formats_given_back(b, "the big table"), json::object());
}

TEST_F(SyncBridge, FormatsWhoseFileIsStillOnItsWayFollowTheirTextAtTheNextPass) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    copy_with_formats(a, "the big table", {{"text/html", kLargeHtml}});
    now(a);
    std::vector<fs::path> held;
    for (const auto& e : fs::recursive_directory_iterator(folder())) {
        if (e.path().parent_path().filename() == "formats") held.push_back(e.path());
    }
    ASSERT_EQ(held.size(), 1u);
    const fs::path aside = dir_.path() / "aside.fen";
    fs::rename(held[0], aside);
    json status = now(b);
    EXPECT_EQ(formats_given_back(b, "the big table"), json::object());
    ASSERT_EQ(status["skipped"].size(), 1u) << status.dump();
    EXPECT_EQ(status["skipped"][0]["reason"], "waits for files it names");
    fs::rename(aside, held[0]);
    status = now(b);
    EXPECT_EQ(status["skipped"], json::array());
    EXPECT_EQ(formats_given_back(b, "the big table"), json({{"text/html", kLargeHtml}}));
    EXPECT_EQ(clips(b).size(), 1u);
}

TEST_F(SyncBridge, AFileOfAVersionBeforeFormatsAppliesAndLeavesTheFormatsAsTheyAre) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    const json small{{"text/html", kSmallHtml}};
    copy_with_formats(a, "Quarterly figures", small);
    now(a);
    now(b);
    ASSERT_EQ(formats_given_back(b, "Quarterly figures"), small);
    // A's next file as a version before formats wrote it: a pin, in a state without formats.
    const fs::path dev = device_folder_of("0000000001.fen");
    ASSERT_FALSE(dev.empty());
    auto key = join_sync_folder(folder(), kPassphrase, 1'767'000'000'000);
    ASSERT_TRUE(key);
    ItemState pin{ItemType::Clip, {}};
    pin.set("pinned", Stamp{4'000'000'000'000, 0, dev.filename().string()}, true);
    LogContent old;
    old.device = dev.filename().string();
    old.name = "the older one";
    old.seq = 50;
    old.items = json::array({{{"u", "t:" + sha256_hex(std::string_view("Quarterly figures"))}, {"s", state_json(pin)}}});
    ASSERT_TRUE(write_file_atomically(dev / log_file_name({50, false}), seal_log(*key, old)));
    json status = now(b);
    EXPECT_EQ(status["skipped"], json::array());
    EXPECT_TRUE(clip(b, "Quarterly figures")["pinned"].get<bool>());
    EXPECT_EQ(formats_given_back(b, "Quarterly figures"), small);
}

TEST_F(SyncBridge, CopiedFilesStayOnTheirComputerAndTheSamePathsAsTextTravel) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    b.ok("harness.copy_elsewhere",
         {{"kept", {{"x-special/gnome-copied-files", "copy\nfile:///home/ann/notes.txt"},
                    {"text/uri-list", "file:///home/ann/notes.txt\r\n"}}}});
    ASSERT_EQ(b.ok("harness.poll"), "stored");
    ASSERT_EQ(clips(b)[0]["kind"], "files");
    copy_with_formats(b, "/home/ann/todo.txt", json::object());
    now(b);
    now(a);
    EXPECT_TRUE(clip(a, "notes.txt").is_null());
    ASSERT_EQ(clips(a).size(), 1u);
    EXPECT_EQ(clips(a)[0]["preview"], "/home/ann/todo.txt");
    EXPECT_EQ(formats_given_back(a, "/home/ann/todo.txt"), json::object());
}

TEST_F(SyncBridge, ConflictCopiesCutShortAndNewerFilesAreSkippedAndAppliedOnceWhole) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    capture(a, "first");
    now(a);
    capture(a, "second");
    now(a);
    const fs::path dev = device_folder_of("0000000002.fen");
    ASSERT_FALSE(dev.empty());
    auto whole = read_file(dev / "0000000002.fen");
    ASSERT_TRUE(whole);
    // Syncthing's own copies, a file still arriving, and one from a later version of ours.
    fs::copy_file(dev / "0000000001.fen", dev / "0000000001.sync-conflict-20270103-101010-ABCDEFG.fen");
    fs::copy_file(dev / "0000000001.fen", dev / ".syncthing.0000000003.fen.tmp");
    {
        std::ofstream cut(dev / "0000000002.fen", std::ios::binary | std::ios::trunc);
        cut.write(reinterpret_cast<const char*>(whole->data()), static_cast<std::streamsize>(whole->size() / 2));
    }
    {
        std::vector<uint8_t> newer = *whole;
        newer[7] = 9;
        std::ofstream out(dev / "0000000007.fen", std::ios::binary);
        out.write(reinterpret_cast<const char*>(newer.data()), static_cast<std::streamsize>(newer.size()));
    }
    json status = now(b);
    EXPECT_EQ(status["lastError"], nullptr);
    EXPECT_FALSE(clip(b, "first").is_null());
    EXPECT_TRUE(clip(b, "second").is_null());
    std::map<std::string, std::string> reasons;
    for (const auto& s : status["skipped"]) {
        reasons[fs::path(s["file"].get<std::string>()).filename().string()] = s["reason"];
    }
    EXPECT_EQ(reasons["0000000001.sync-conflict-20270103-101010-ABCDEFG.fen"],
              "a conflict copy made by the sync program");
    EXPECT_EQ(reasons[".syncthing.0000000003.fen.tmp"], "a file still being copied");
    EXPECT_EQ(reasons["0000000002.fen"], "cut short or damaged");
    EXPECT_EQ(reasons["0000000007.fen"], "written by a newer version of Fennimar");

    // The rest of the file arrives: it is applied, once.
    ASSERT_TRUE(write_file_atomically(dev / "0000000002.fen", *whole));
    b.ok("delete_clips", {{"ids", {clip(b, "first")["id"]}}});
    status = now(b);
    EXPECT_FALSE(clip(b, "second").is_null());
    EXPECT_TRUE(clip(b, "first").is_null());
    status = now(b);
    EXPECT_TRUE(clip(b, "first").is_null());
    EXPECT_EQ(clips(b).size(), 1u);
}

TEST_F(SyncBridge, AThirdComputerJoiningLaterGetsTheWholeHistory) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    for (int i = 0; i < 30; ++i) capture(a, "clip " + std::to_string(i) + " from a");
    now(a);
    now(b);
    for (int i = 0; i < 10; ++i) capture(b, "clip " + std::to_string(i) + " from b");
    b.ok("pin_clips", {{"ids", {clip(b, "clip 3 from a")["id"]}}, {"pinned", true}});
    b.ok("delete_clips", {{"ids", {clip(b, "clip 4 from a")["id"]}}});
    now(b);
    now(a);
    Bridge& c = computer("c");
    now(c);
    EXPECT_EQ(history(c), history(a));
    EXPECT_EQ(history(c), history(b));
    EXPECT_EQ(clips(c).size(), 39u);
    EXPECT_TRUE(clip(c, "clip 3 from a")["pinned"].get<bool>());
    EXPECT_EQ(c.ok("sync_status")["devices"].size(), 2u);
}

TEST_F(SyncBridge, TheLogsDoNotGrowForeverAndALaterComputerStillGetsEverything) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    capture_picture(a, 1);
    copy_with_formats(a, "the big table", {{"text/html", kLargeHtml}});
    now(a);
    now(b);
    ASSERT_EQ(clips(b).size(), 2u);
    a.ok("delete_clips", {{"ids", {clips(a)[0]["id"], clips(a)[1]["id"]}}});
    for (int i = 0; i < 80; ++i) {
        capture(a, "change " + std::to_string(i));
        if (i % 10 == 3) a.ok("pin_clips", {{"ids", {clip(a, "change " + std::to_string(i))["id"]}}, {"pinned", true}});
        now(a);
        now(b);
    }
    now(a);
    const fs::path dev = device_folder_of("0000000081.fen");
    ASSERT_FALSE(dev.empty());
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dev)) files.push_back(e.path().filename().string());
    // A snapshot now holds what the first files held, and those that B has read are gone.
    EXPECT_TRUE(std::find(files.begin(), files.end(), "0000000065-snapshot.fen") != files.end());
    EXPECT_TRUE(std::find(files.begin(), files.end(), "0000000001.fen") == files.end());
    EXPECT_LT(files.size(), 30u);
    // The picture and the formats of the clips deleted early went with the files that named them.
    EXPECT_TRUE(fs::is_empty(dev / "pictures"));
    EXPECT_TRUE(fs::is_empty(dev / "formats"));
    // Computers with nothing new write nothing: word of a file without changes calls for none.
    auto all_files = [&] {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(folder())) n += e.is_regular_file();
        return n;
    };
    now(b);
    now(a);
    now(b);
    const size_t settled = all_files();
    for (int i = 0; i < 3; ++i) {
        now(a);
        now(b);
    }
    EXPECT_EQ(all_files(), settled);
    Bridge& c = computer("c");
    now(c);
    EXPECT_EQ(clips(c).size(), 80u);
    EXPECT_EQ(history(c), history(a));
    EXPECT_EQ(history(b), history(a));
}

TEST_F(SyncBridge, NothingIsWrittenOrAppliedWhileTheVaultIsLockedAndItCatchesUpOnUnlock) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    a.ok("vault_enable", {{"passphrase", "vault passphrase"}});
    capture(a, "sealed here, readable there");
    a.ok("vault_lock");
    capture(b, "from b while a is locked");
    now(b);
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder())) names.push_back(e.path().string());
        return names;
    };
    const auto before = files();
    json status = now(a);
    EXPECT_EQ(status["waiting"], "Sync waits until Fennimar is unlocked");
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(clip(a, "from b while a is locked").is_null());
    now(b);
    EXPECT_TRUE(clip(b, "sealed here, readable there").is_null());
    a.ok("vault_unlock", {{"passphrase", "vault passphrase"}});
    now(a);
    now(b);
    EXPECT_FALSE(clip(b, "sealed here, readable there").is_null());
    EXPECT_FALSE(clip(a, "from b while a is locked").is_null());
}

TEST_F(SyncBridge, TheSyncKeyGoesUnderTheVaultAndComesOutWhenTheVaultIsTurnedOff) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    auto kept = [&] { return read_file(dir_.path() / "a" / "sync.key").value().at(0); };
    EXPECT_EQ(kept(), 'p');
    capture(a, "shared before the vault");
    capture(a, "pinned under the vault");
    now(a);
    now(b);
    a.ok("vault_enable", {{"passphrase", "vault passphrase"}});
    EXPECT_EQ(kept(), 'v');
    // The clips' hashes changed form with the vault: they are still the same clips to sync.
    a.ok("delete_clips", {{"ids", {clip(a, "shared before the vault")["id"]}}});
    a.ok("pin_clips", {{"ids", {clip(a, "pinned under the vault")["id"]}}, {"pinned", true}});
    now(a);
    now(b);
    EXPECT_TRUE(clip(b, "shared before the vault").is_null());
    EXPECT_TRUE(clip(b, "pinned under the vault")["pinned"].get<bool>());
    a.ok("vault_lock");
    a.ok("vault_disable", {{"passphrase", "vault passphrase"}});
    EXPECT_EQ(kept(), 'p');
    capture(a, "after the vault");
    EXPECT_EQ(now(a)["lastError"], nullptr);
    now(b);
    EXPECT_FALSE(clip(b, "after the vault").is_null());
}

TEST_F(SyncBridge, APictureTravelsAsASealedFileOfItsOwnAndArrivesSealedUnderTheVault) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    b.ok("vault_enable", {{"passphrase", "vault passphrase"}});
    capture_picture(a, 0);
    now(a);
    json status = now(b);
    json rows = clips(b);
    ASSERT_EQ(rows.size(), 1u) << status.dump();
    EXPECT_EQ(rows[0]["kind"], "image");
    EXPECT_EQ(rows[0]["width"], 6);
    json detail = b.ok("clip_detail", {{"id", rows[0]["id"]}, {"full", true}});
    EXPECT_EQ(detail["image"], a.ok("clip_detail", {{"id", clips(a)[0]["id"]}, {"full", true}})["image"]);
    // On B only sealed picture files; in the folder one picture file, and nothing passed over.
    for (const auto& e : fs::directory_iterator(dir_.path() / "b" / "images")) {
        EXPECT_EQ(e.path().extension(), ".enc") << e.path();
    }
    EXPECT_EQ(status["skipped"], json::array());
    // Pinned on B, pinned on A; the picture is sent once.
    b.ok("pin_clips", {{"ids", {rows[0]["id"]}}, {"pinned", true}});
    now(b);
    now(a);
    EXPECT_TRUE(clips(a)[0]["pinned"].get<bool>());
    EXPECT_EQ(clips(a).size(), 1u);
}

TEST_F(SyncBridge, RetentionIsEachComputersOwnUntilTheClipIsCopiedAgain) {
    constexpr int64_t kDay = 86400000;
    const int64_t start = 1'767'000'000'000;
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    a.ok("harness.clock", {{"now", start}});
    b.ok("harness.clock", {{"now", start}});
    capture(a, "an old note");
    now(a);
    now(b);
    ASSERT_FALSE(clip(b, "an old note").is_null());
    // B keeps copies for a day, A for thirty: two days later B's retention takes the note.
    b.ok("save_settings", {{"settings", {{"keepDays", 1}}}});
    b.ok("harness.clock", {{"now", start + 2 * kDay}});
    a.ok("harness.clock", {{"now", start + 2 * kDay}});
    EXPECT_EQ(b.ok("harness.retention"), 1);
    capture(a, "a new note");
    now(b);
    now(a);
    now(b);
    EXPECT_TRUE(clip(b, "an old note").is_null());
    EXPECT_FALSE(clip(b, "a new note").is_null());
    EXPECT_FALSE(clip(a, "an old note").is_null());
    // Copied again on A, it is back on B.
    a.ok("harness.clock", {{"now", start + 2 * kDay + 1000}});
    ASSERT_EQ(a.ok("harness.capture", {{"text", "an old note"}}), "refreshed");
    now(a);
    now(b);
    EXPECT_FALSE(clip(b, "an old note").is_null());
}

TEST_F(SyncBridge, SensitiveClipsStayOnTheirComputer) {
    Bridge& a = computer("a");
    Bridge& b = computer("b");
    a.ok("save_settings", {{"settings", {{"secretPolicy", "mask"}}}});
    const std::string token = "ghp_0123456789abcdefghijABCDEFGHIJ012345";
    ASSERT_EQ(a.ok("harness.capture", {{"text", token}}), "stored");
    now(a);
    now(b);
    EXPECT_TRUE(clips(b).empty());
}

}  // namespace
}  // namespace fen
