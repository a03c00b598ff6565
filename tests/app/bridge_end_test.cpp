// The headless bridge closes its store on every way out: the end of its input, the tray's quit
// entry and SIGTERM or SIGINT. Its log is then folded into the database and removed, and a
// deleted clip's text is in no file of the data folder, neither while it runs nor after.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "store/store.hpp"
#include "support/bridge_session.hpp"
#include "support/data_files.hpp"
#include "support/temp_dir.hpp"

namespace fen {
namespace {

using json = nlohmann::json;
constexpr const char* kGone = "quillwipedbridgeword";

struct Ending {
    const char* name;
    void (*end)(Bridge&);
};

TEST(BridgeEnd, EveryWayOutClosesTheStoreAndLeavesNoDeletedText) {
    std::signal(SIGPIPE, SIG_IGN);
    const Ending endings[] = {
        {"end of input", [](Bridge& b) { b.end_input(); }},
        {"the tray's quit entry", [](Bridge& b) { b.ok("harness.menu", {{"id", "quit"}}); }},
        {"SIGTERM", [](Bridge& b) { b.signal(SIGTERM); }},
        {"SIGINT", [](Bridge& b) { b.signal(SIGINT); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        TempDir dir;
        const auto data = dir.path() / "data";
        Bridge bridge(data);
        for (int i = 0; i < 200; ++i) bridge.ok("harness.capture", {{"text", "kept clip number " + std::to_string(i)}});
        bridge.ok("harness.capture", {{"text", std::string("a note with ") + kGone}});
        auto rows = bridge.ok("list_clips", {{"query", {{"text", kGone}}}});
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_FALSE(files_holding(data, kGone).empty());

        EXPECT_EQ(bridge.ok("delete_clips", {{"ids", {rows[0]["id"]}}}), 1);
        // Once the undo time is over the erasure runs in the background; the other endings
        // come within the undo time, and the end does what the erasure had left.
        if (&ending == &endings[0]) {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!files_holding(data, kGone).empty() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            EXPECT_EQ(files_holding(data, kGone), std::vector<std::string>{}) << "while running";
        }

        ending.end(bridge);
        EXPECT_EQ(bridge.wait(), 0);
        EXPECT_EQ(files_holding(data, kGone), std::vector<std::string>{}) << "after the end";
        EXPECT_EQ(log_files(data), std::vector<std::string>{});
        auto store = open_store(data);
        ASSERT_TRUE(store);
        auto count = (*store)->db.prepare("SELECT COUNT(*) FROM clips");
        ASSERT_TRUE(count && count->step().value_or(false));
        EXPECT_EQ(count->int64(0), 200);
    }
}

}  // namespace
}  // namespace fen
