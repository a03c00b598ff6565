// What the user removes, seals or lets expire leaves no copy in any file of the data folder:
// not in the database's pages, the full-text index, the write-ahead log or its shared memory,
// nor among the pictures. Every byte of every file is searched for a marker that only the
// removed content holds, once the erasure in the background has run (after the undo time of a
// deletion), and again once the store is closed as the programs close it at their end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "capture/capture.hpp"
#include "capture/retention.hpp"
#include "store/picture_files.hpp"
#include "store/erasure.hpp"
#include "store/settings.hpp"
#include "store/vault_state.hpp"
#include "store/wipe.hpp"
#include "support/data_files.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Words that occur nowhere else. The kept marker is in a clip that stays, and shows that the
// search does see what the files hold.
constexpr const char* kGone = "quixotewipemarker";
constexpr const char* kKept = "zephyrkeptmarker";
constexpr const char* kPass = "correct horse battery";
// Enough texts, each captured on its own, that the full-text index is made of several merged
// segments and the log has been folded into the database file a few times.
constexpr int kFillers = 400;

struct WipeApp : DispatchApp {
    WipeApp() { use_cheapest_vault_costs(); }

    void copy(const std::string& text) { ASSERT_EQ(capture_text(*app, text, "editor"), Outcome::Stored) << text; }

    void copy_fillers() {
        for (int i = 0; i < kFillers; ++i) {
            copy("filler note " + std::to_string(i) + " about lunch and the weekly report");
            clock.fix(clock.now_ms() + 1000);
        }
    }

    int64_t id_of(const std::string& text) {
        return with_store([&](Store& s) {
            auto st = s.db.prepare("SELECT id FROM clips WHERE text = ?1");
            st->bind(1, text);
            return st->step().value_or(false) ? st->int64(0) : int64_t{-1};
        });
    }

    // What the erasure thread does: nothing while the deletion can be undone, then its steps
    // until nothing is left. Gives the steps taken.
    int run_erasure() {
        auto waiting = with_store([&](Store& s) { return erase_step(s, clock.now_ms()); });
        EXPECT_TRUE(waiting.has_value());
        if (waiting && waiting->state == ErasureStep::State::Waiting) {
            EXPECT_EQ(waiting->wait_until, clock.now_ms() + kUndoMs);
            clock.fix(waiting->wait_until);
        }
        int steps = 0;
        while (true) {
            auto step = with_store([&](Store& s) { return erase_step(s, clock.now_ms()); });
            if (!step) {
                ADD_FAILURE() << step.error().text;
                return steps;
            }
            if (step->state != ErasureStep::State::More) return steps;
            ++steps;
        }
    }

    // Closes the store as the programs do at their end.
    void close() {
        with_store([](Store& s) { close_store(s); });
    }
};

struct Case {
    const char* name;
    // Puts the content to remove (holding kGone) and, where the case keeps some, the kept
    // content (holding kKept) into the store.
    std::function<void(WipeApp&)> arrange;
    // The user's command, or retention's pass.
    std::function<void(WipeApp&)> act;
    // Whether the kept content is readable in the files, and the removed one was before.
    bool plain = true;
    bool keeps = true;
};

// Longer than a database page, so that it also fills overflow pages, which fall free whole.
std::string long_text(const char* marker) {
    std::string text = std::string("meeting notes ") + marker + " for tomorrow";
    for (int i = 0; i < 600; ++i) text += " agenda item";
    return text + " " + marker;
}
const std::string kGoneText = long_text(kGone);
const std::string kKeptText = std::string("shopping list ") + kKept + " and bread";

void arrange_texts(WipeApp& t) {
    t.copy(kGoneText);
    t.copy_fillers();
    t.copy(kKeptText);
}

// The marker only in the HTML kept beside a text: the formats are removed like the text.
const std::string kFormattedText = "quarterly table for the board";
void arrange_formats(WipeApp& t) {
    const std::vector<ClipFormat> html = {{"text/html", "<table><tr><td>" + long_text(kGone) + "</td></tr></table>"}};
    ASSERT_EQ(capture_text(*t.app, kFormattedText, "chromium", html), Outcome::Stored);
    t.copy_fillers();
    t.copy(kKeptText);
}

TEST(Wipe, RemovedContentIsInNoFileWhileRunningNorAfterTheEnd) {
    // Another computer sharing a sync folder with the one under test, for a deletion made there.
    std::unique_ptr<WipeApp> other;
    const std::vector<Case> cases = {
        {"vault_enable", arrange_texts, [](WipeApp& t) { t.ok("vault_enable", {{"passphrase", kPass}}); }, true,
         false},
        {"delete_clips", arrange_texts,
         [](WipeApp& t) { EXPECT_EQ(t.ok("delete_clips", {{"ids", {t.id_of(kGoneText)}}}), 1); }},
        {"clear_history of loose clips",
         [](WipeApp& t) {
             arrange_texts(t);
             t.ok("pin_clips", {{"ids", {t.id_of(kKeptText)}}, {"pinned", true}});
         },
         [](WipeApp& t) { EXPECT_EQ(t.ok("clear_history", {{"everything", false}}), kFillers + 1); }},
        {"clear_history of everything", arrange_texts,
         [](WipeApp& t) { EXPECT_EQ(t.ok("clear_history", {{"everything", true}}), kFillers + 2); }, true, false},
        {"a sensitive clip's expiry",
         [](WipeApp& t) {
             auto settings = t.ok("app_info")["settings"];
             settings["secretPolicy"] = "mask";
             t.ok("save_settings", {{"settings", json::parse(settings.dump())}});
             t.copy(std::string("deploy with ghp_") + kGone + "0123456789abcdefghijklm");
             t.copy_fillers();
             t.copy(kKeptText);
         },
         [](WipeApp& t) {
             t.clock.fix(t.clock.now_ms() + kSensitiveLifetimeMs + 60'000);
             EXPECT_EQ(retention_pass(*t.app), 1);
         }},
        // The pass that applies it writes much, with the log copied back by a connection of its
        // own; the erasure still empties the log after it.
        {"a deletion made on another computer",
         [&other](WipeApp& t) {
             arrange_texts(t);
             other = std::make_unique<WipeApp>();
             const fs::path folder = t.dir.path() / "Sync";
             fs::create_directories(folder);
             for (WipeApp* computer : {&t, other.get()}) {
                 computer->ok("sync_enable", {{"folder", folder.string()}, {"passphrase", kPass}});
             }
             t.ok("sync_now");
             other->ok("sync_now");
             ASSERT_GT(other->id_of(kGoneText), 0);
         },
         [&other](WipeApp& t) {
             EXPECT_EQ(other->ok("delete_clips", {{"ids", {other->id_of(kGoneText)}}}), 1);
             other->ok("sync_now");
             t.ok("sync_now");
             EXPECT_EQ(t.id_of(kGoneText), -1);
         }},
        {"delete_clips of a clip with formats", arrange_formats,
         [](WipeApp& t) { EXPECT_EQ(t.ok("delete_clips", {{"ids", {t.id_of(kFormattedText)}}}), 1); }},
        {"vault_enable over formats", arrange_formats,
         [](WipeApp& t) { t.ok("vault_enable", {{"passphrase", kPass}}); }, true, false},
        // Nothing plain reaches the disk at any time, so only "none" can be checked.
        {"delete_clips with the vault on",
         [](WipeApp& t) {
             t.ok("vault_enable", {{"passphrase", kPass}});
             arrange_texts(t);
         },
         [](WipeApp& t) {
             auto rows = t.ok("list_clips", {{"query", {{"text", kGone}}}});
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(t.ok("delete_clips", {{"ids", {rows[0]["id"]}}}), 1);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WipeApp t;
        c.arrange(t);
        const fs::path dir = t.data_dir();
        if (c.plain) {
            ASSERT_FALSE(files_holding(dir, kGone).empty()) << "the removed text was never on the disk";
        }
        c.act(t);
        t.run_erasure();
        EXPECT_EQ(files_holding(dir, kGone), std::vector<std::string>{}) << "while running";
        if (c.keeps) {
            EXPECT_FALSE(files_holding(dir, kKept).empty());
        }
        t.close();
        EXPECT_EQ(files_holding(dir, kGone), std::vector<std::string>{}) << "after the end";
        EXPECT_EQ(log_files(dir), std::vector<std::string>{});
        EXPECT_EQ(free_pages_holding_content(dir / "fennimar.db"), std::vector<uint32_t>{});
        if (c.keeps) {
            EXPECT_FALSE(files_holding(dir, kKept).empty());
        }
    }
}

// A kill within the undo time leaves the erasure to do: the deleting transaction wrote its
// marker, so the next open takes the erasure up again instead of waiting for another deletion.
// A clearing, which lets its pages fall free as they are for the erasure to overwrite, is taken
// up again the same way. The child process fills a history with a picture among the texts,
// removes the picture and a text, and ends at once with no clean-up of any kind, as a kill
// would end it; it leaves its data folder behind and says where it is.
TEST(Wipe, AKillBeforeTheErasureLeavesItToTheNextOpen) {
    struct Kill {
        const char* name;
        // Removes the picture (its id given) and kGoneText; gives whether it did.
        std::function<bool(WipeApp&, int64_t)> remove;
    };
    const std::vector<Kill> kills = {
        {"delete_clips within the undo time",
         [](WipeApp& t, int64_t picture_id) {
             return t.ok("delete_clips", {{"ids", {t.id_of(kGoneText), picture_id}}}) == 2;
         }},
        {"clear_history of loose clips",
         [](WipeApp& t, int64_t) {
             t.ok("pin_clips", {{"ids", {t.id_of(kKeptText)}}, {"pinned", true}});
             return t.ok("clear_history", {{"everything", false}}) == kFillers + 2;
         }},
    };
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.name);
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipe_ends[0]);
            {
                auto* t = new WipeApp;  // never destroyed: its folder outlives the child
                Picture picture{120, 80, std::vector<uint8_t>(120 * 80 * 4)};
                for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<uint8_t>((i * 131) ^ (i >> 7));
                if (capture(*t->app, CaptureEvent{picture, "paint"}) != Outcome::Stored) _exit(5);
                arrange_texts(*t);
                int64_t picture_id = t->with_store([](Store& s) {
                    auto st = s.db.prepare("SELECT id FROM clips WHERE kind = 'image'");
                    return st->step().value_or(false) ? st->int64(0) : int64_t{-1};
                });
                if (!kill.remove(*t, picture_id)) _exit(3);
                std::string dir = t->data_dir().string();
                if (write(pipe_ends[1], dir.data(), dir.size()) != static_cast<ssize_t>(dir.size())) _exit(4);
            }
            _exit(0);
        }
        close(pipe_ends[1]);
        std::string dir;
        char buffer[512];
        for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) dir.append(buffer, static_cast<size_t>(n));
        close(pipe_ends[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ASSERT_FALSE(dir.empty());
        struct Gone {
            fs::path top;
            ~Gone() {
                std::error_code ec;
                fs::remove_all(top, ec);
            }
        } gone{fs::path(dir).parent_path()};
        ASSERT_FALSE(files_holding(dir, kGone).empty()) << "the kill left nothing to erase";
        // The picture's files were left to the erasure.
        ASSERT_FALSE(fs::is_empty(fs::path(dir) / "images"));

        auto store = open_store(dir);
        ASSERT_TRUE(store) << store.error().text;
        EXPECT_FALSE((*store)->erasure.empty());
        for (int steps = 0; steps < 10'000; ++steps) {
            auto step = erase_step(**store, 0);
            ASSERT_TRUE(step) << step.error().text;
            if (step->state != ErasureStep::State::More) break;
        }
        EXPECT_EQ(files_holding(dir, kGone), std::vector<std::string>{}) << "once the erasure ran";
        EXPECT_FALSE(files_holding(dir, kKept).empty());
        EXPECT_TRUE(fs::is_empty(fs::path(dir) / "images"));
        {
            auto marker = (*store)->db.prepare("SELECT count(*) FROM settings WHERE key = 'erasurePending'");
            ASSERT_TRUE(marker && *marker->step());
            EXPECT_EQ(marker->int64(0), 0);
        }
        close_store(**store);
        EXPECT_EQ(files_holding(dir, kGone), std::vector<std::string>{}) << "after the end";
        EXPECT_EQ(free_pages_holding_content(fs::path(dir) / "fennimar.db"), std::vector<uint32_t>{});
        // A later open finds nothing pending.
        auto again = open_store(dir);
        ASSERT_TRUE(again);
        EXPECT_TRUE((*again)->erasure.empty());
    }
}

TEST(Wipe, TheOldVaultRecordIsInNoFileAfterAChangeOfPassphrase) {
    WipeApp t;
    t.copy(kGoneText);
    t.ok("vault_enable", {{"passphrase", kPass}});
    auto old_record = t.with_store([](Store& s) { return load_vault_record(s.db); });
    ASSERT_TRUE(old_record);
    const fs::path dir = t.data_dir();
    ASSERT_FALSE(files_holding(dir, old_record->wrapped).empty());

    t.ok("vault_change", {{"old", kPass}, {"new", "a new passphrase"}});
    auto new_record = t.with_store([](Store& s) { return load_vault_record(s.db); });
    ASSERT_TRUE(new_record);
    EXPECT_EQ(files_holding(dir, old_record->wrapped), std::vector<std::string>{}) << "while running";
    EXPECT_FALSE(files_holding(dir, new_record->wrapped).empty());
    t.close();
    EXPECT_EQ(files_holding(dir, old_record->wrapped), std::vector<std::string>{}) << "after the end";
    EXPECT_EQ(log_files(dir), std::vector<std::string>{});
}

// Pieces of the picture's own PNG files: what a plain copy left anywhere would contain.
std::vector<std::string> png_pieces(const fs::path& images) {
    std::vector<std::string> pieces;
    for (const auto& entry : fs::directory_iterator(images)) {
        auto bytes = read_file(entry.path());
        if (!bytes || bytes->size() < 200) continue;
        for (size_t at : {size_t{60}, bytes->size() / 2, bytes->size() - 80}) {
            pieces.emplace_back(reinterpret_cast<const char*>(bytes->data()) + at, 40);
        }
    }
    return pieces;
}

TEST(Wipe, APicturesPlainFilesAreGoneOnceTheVaultIsOn) {
    WipeApp t;
    Picture picture{120, 80, std::vector<uint8_t>(120 * 80 * 4)};
    for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<uint8_t>((i * 131) ^ (i >> 7));
    ASSERT_EQ(capture(*t.app, CaptureEvent{picture, "paint"}), Outcome::Stored);
    const fs::path dir = t.data_dir();
    auto pieces = png_pieces(dir / "images");
    ASSERT_EQ(pieces.size(), 6u);  // the full picture and its thumbnail

    t.ok("vault_enable", {{"passphrase", kPass}});
    auto detail = t.ok("clip_detail", {{"id", 1}, {"full", true}});
    EXPECT_NE(detail["image"], nullptr);
    for (const auto& piece : pieces) EXPECT_EQ(files_holding(dir, piece), std::vector<std::string>{}) << "while running";
    t.close();
    for (const auto& piece : pieces) EXPECT_EQ(files_holding(dir, piece), std::vector<std::string>{}) << "after the end";
    for (const auto& entry : fs::directory_iterator(dir / "images")) {
        EXPECT_EQ(entry.path().extension(), ".enc") << entry.path();
    }
}

}  // namespace
}  // namespace fen
