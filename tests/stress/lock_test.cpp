// Another process holding the database: SQLite's busy timeout makes a writing command wait
// about 3 s and then fail with SQLite's own text, and the store works again once the other
// connection lets go.
#include <gtest/gtest.h>

#include <chrono>

#include <sqlite3.h>

#include "app/watcher.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

using json = nlohmann::json;

// A second connection to the same database file, as another process would open it.
class OtherConnection {
public:
    explicit OtherConnection(const std::filesystem::path& file) {
        if (sqlite3_open((file).c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    ~OtherConnection() { sqlite3_close(db_); }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_ = nullptr;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Lock, AWriteLockHeldElsewhereFailsACommandAfterTheBusyTimeoutAndTheNextOneWorks) {
    DispatchApp d;
    d.sim.clipboard.copy_elsewhere("before the lock", std::nullopt, {}, std::nullopt);
    Watcher watcher(*d.app);
    ASSERT_EQ(watcher.poll(), Outcome::Stored);
    int64_t id = d.scalar("SELECT id FROM clips");

    OtherConnection other(d.data_dir() / "fennimar.db");
    other.exec("BEGIN IMMEDIATE");

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d.error("pin_clips", {{"ids", {id}}, {"pinned", true}}), "database is locked");
    double waited = seconds_since(start);
    EXPECT_GE(waited, 2.5);
    EXPECT_LT(waited, 30.0);
    // Reading goes on meanwhile (the journal is in WAL mode).
    EXPECT_EQ(d.ok("list_clips", {{"query", json::object()}}).size(), 1u);
    // A capture meets the same lock and fails without leaving anything behind.
    d.sim.clipboard.copy_elsewhere("during the lock", std::nullopt, {}, std::nullopt);
    EXPECT_EQ(watcher.poll(), Outcome::Failed);

    other.exec("ROLLBACK");
    d.ok("pin_clips", {{"ids", {id}}, {"pinned", true}});
    EXPECT_EQ(d.scalar(("SELECT pinned FROM clips WHERE id = " + std::to_string(id)).c_str()), 1);
    d.sim.clipboard.copy_elsewhere("after the lock", std::nullopt, {}, std::nullopt);
    EXPECT_EQ(watcher.poll(), Outcome::Stored);
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM clips"), 2);
}

}  // namespace
}  // namespace fen
