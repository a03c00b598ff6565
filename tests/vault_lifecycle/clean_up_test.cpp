// Turning the vault on leaves no plain history on the disk, whatever ends the run: a process
// killed at any step after the sealing transaction, or a step that fails. The next open of the
// store finishes what was left, and then no file of the data folder holds a word of the plain
// history or a piece of a plain picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "store/vault_clean_up.hpp"
#include "store/wipe.hpp"
#include "support/data_files.hpp"
#include "vault_history.hpp"

namespace fen::test {
namespace {

constexpr const char* kMarker = "quixotecleanupmarker";
constexpr int kFillers = 300;

// Pieces of the plain picture files: what any plain copy left anywhere would contain.
std::vector<std::string> png_pieces(const fs::path& images) {
    std::vector<std::string> pieces;
    for (const auto& entry : fs::directory_iterator(images)) {
        auto bytes = read_file(entry.path());
        if (!bytes || bytes->size() < 200) continue;
        for (size_t at : {size_t{60}, bytes->size() / 2, bytes->size() - 80})
            pieces.emplace_back(reinterpret_cast<const char*>(bytes->data()) + at, 40);
    }
    return pieces;
}

// Texts that hold the marker among enough others that the index has several segments and the
// log has wrapped, and a picture; the store then closed as the programs close it.
struct History {
    TestApp t;
    std::vector<std::string> pieces;

    History() {
        for (int i = 0; i < kFillers; ++i) {
            t.clock.fix(kNow + i);
            std::string text = "note " + std::to_string(i) + " about the weekly report";
            if (i % 50 == 0) text += std::string(" ") + kMarker;
            EXPECT_EQ(capture_text(*t.app, text, "editor"), Outcome::Stored);
        }
        t.clock.fix(kNow + kFillers);
        EXPECT_EQ(capture_picture(*t.app, make_picture(160, 120, 3), std::nullopt), Outcome::Stored);
        t.with_store([](Store& s) { close_store(s); });
        pieces = png_pieces(dir() / "images");
    }
    fs::path dir() const { return t.data_dir(); }

    // What of the plain history any file still holds.
    std::vector<std::string> plain_remains() const {
        auto found = files_holding(dir(), kMarker);
        for (const auto& piece : pieces)
            for (auto& f : files_holding(dir(), piece)) found.push_back("picture piece in " + f);
        return found;
    }
};

Result<std::unique_ptr<Store>> open_cheap(const fs::path& dir) {
    auto store = open_store(dir);
    if (store) {
        (*store)->m_cost = 8;
        (*store)->t_cost = 1;
    }
    return store;
}

// Runs vault_enable in a child process that ends at once, with no clean-up of any kind, as a
// kill would end it, right after `step`.
void enable_and_die_after(const fs::path& dir, CleanUpStep step) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto store = open_cheap(dir);
        if (!store) _exit(2);
        (void)vault_enable(**store, kPass, [step](CleanUpStep passed) {
            if (passed == step) _exit(0);
        });
        _exit(3);  // the step was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not reach its step";
}

TEST(VaultCleanUp, AKillAtAnyStepIsFinishedByTheNextOpen) {
    const std::vector<std::pair<const char*, CleanUpStep>> steps = {
        {"right after the commit", CleanUpStep::Committed},
        {"after the plain pictures went", CleanUpStep::PicturesRemoved},
        {"after the index was rebuilt", CleanUpStep::IndexRebuilt},
        {"after the pictures' text index was rebuilt", CleanUpStep::PictureTextIndexRebuilt},
        {"after the log was emptied", CleanUpStep::LogEmptied},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        History h;
        ASSERT_FALSE(h.plain_remains().empty()) << "the plain history was never on the disk";
        ASSERT_EQ(h.pieces.size(), 6u);
        enable_and_die_after(h.dir(), step);

        auto store = open_cheap(h.dir());
        ASSERT_TRUE(store) << store.error().text;
        EXPECT_FALSE(clean_up_pending((*store)->db));
        EXPECT_EQ(h.plain_remains(), std::vector<std::string>{});
        // Nothing was lost on the way: the vault opens and every clip is there.
        EXPECT_EQ(vault_state(**store), VaultState::Locked);
        EXPECT_TRUE(vault_unlock(**store, kPass));
        {
            auto count = (*store)->db.prepare("SELECT count(*) FROM clips WHERE cipher IS NOT NULL");
            ASSERT_TRUE(count && *count->step());
            EXPECT_EQ(count->int64(0), kFillers + 1);
        }
        close_store(**store);
        EXPECT_EQ(h.plain_remains(), std::vector<std::string>{}) << "after the end";
    }
}

// A reader of another process keeps the log from being emptied: the command says that the
// history is not yet wiped, the vault is on and unlocked all the same, and the next open
// finishes the clean-up.
TEST(VaultCleanUp, AStepThatFailsFailsTheCommandAndIsFinishedByTheNextOpen) {
    History h;
    sqlite3* reader = nullptr;
    auto store = open_cheap(h.dir());
    ASSERT_TRUE(store);
    auto status = vault_enable(**store, kPass, [&](CleanUpStep passed) {
        if (passed != CleanUpStep::Committed) return;
        ASSERT_EQ(sqlite3_open((h.dir() / "fennimar.db").c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM clips;", nullptr, nullptr, nullptr), SQLITE_OK);
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text, not_wiped_message("database is locked"));
    EXPECT_EQ(vault_state(**store), VaultState::Unlocked);
    EXPECT_TRUE(clean_up_pending((*store)->db));
    sqlite3_close(reader);
    store->reset();

    auto reopened = open_cheap(h.dir());
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(clean_up_pending((*reopened)->db));
    EXPECT_EQ(h.plain_remains(), std::vector<std::string>{});
}

}  // namespace
}  // namespace fen::test
