// The headless bridge killed (SIGKILL) in the middle of a stream of text and picture captures
// and a vault_enable: the data folder it leaves must open, pass the integrity checks, hold a
// vault that is either fully on or fully off, and keep readable files for every picture row.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/store.hpp"
#include "store/vault_state.hpp"
#include "stress/stress_support.hpp"
#include "support/bridge_process.hpp"
#include "support/temp_dir.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace fen {
namespace {

using json = nlohmann::json;
constexpr const char* kPassphrase = "crash passphrase";
constexpr int kRequests = 40;
constexpr int kVaultEnableAt = 20;  // the request index of vault_enable

std::string request_line(int index) {
    json r;
    r["id"] = index;
    if (index == 0) {
        r["cmd"] = "harness.clock";
        r["args"] = {{"now", 1'765'000'000'000}};
    } else if (index == kVaultEnableAt) {
        r["cmd"] = "vault_enable";
        r["args"] = {{"passphrase", kPassphrase}};
    } else if (index % 3 == 0) {
        // Large enough that its files take a moment to encode and write.
        std::vector<uint8_t> rgba(240 * 180 * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 13 + index * 101) ^ (i >> 9));
        r["cmd"] = "harness.capture";
        r["args"] = {{"picture", {{"width", 240}, {"height", 180}, {"rgba", base64_encode(rgba)}}}, {"source", "paint"}};
    } else {
        r["cmd"] = "harness.capture";
        r["args"] = {{"text", "crash clip " + std::to_string(index) + " " + std::string(index * 50, 'x')},
                     {"source", "editor"}};
    }
    return r.dump() + "\n";
}

// Runs the bridge on `data_dir`, feeds it the stream and kills it `delay` after its reply to
// request `kill_after` (or at the end of the stream when it gets that far).
void run_and_kill(const std::filesystem::path& data_dir, int kill_after, std::chrono::microseconds delay) {
    BridgeProcess bridge = start_bridge(data_dir);
    pid_t pid = bridge.pid;

    // The requests are written from another thread: a picture request is larger than the pipe.
    std::thread writer([fd = bridge.input] {
        for (int i = 0; i < kRequests; ++i) {
            std::string line = request_line(i);
            size_t done = 0;
            while (done < line.size()) {
                ssize_t n = write(fd, line.data() + done, line.size() - done);
                if (n <= 0) return;  // the bridge is gone
                done += static_cast<size_t>(n);
            }
        }
    });

    FILE* replies = fdopen(bridge.output, "r");
    char* buffer = nullptr;
    size_t capacity = 0;
    int seen = -1;
    while (seen < kill_after && getline(&buffer, &capacity, replies) > 0) {
        auto reply = json::parse(buffer, nullptr, false);
        if (reply.is_object() && reply.contains("id") && reply["id"].is_number()) seen = reply["id"].get<int>();
    }
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(bridge.input);
    writer.join();
    free(buffer);
    fclose(replies);
}

std::vector<std::string> check_store(const std::filesystem::path& data_dir, std::string& state) {
    auto opened = open_store(data_dir);
    if (!opened) return {"open_store: " + opened.error().text};
    Store& store = **opened;
    auto faults = store_faults(store.db, store.images, /*allow_unnamed_files=*/true);

    auto count = [&](const char* sql) {
        auto st = store.db.prepare(sql);
        if (!st || !st->step().value_or(false)) {
            faults.push_back(std::string("query failed: ") + sql);
            return int64_t(-1);
        }
        return st->int64(0);
    };
    bool vault = load_vault_record(store.db).has_value();
    int64_t clips = count("SELECT COUNT(*) FROM clips");
    int64_t sealed = count("SELECT COUNT(*) FROM clips WHERE cipher IS NOT NULL");
    if (vault && sealed != clips) faults.push_back("vault on but " + std::to_string(clips - sealed) + " clips plain");
    if (!vault && sealed != 0) faults.push_back("vault off but " + std::to_string(sealed) + " clips sealed");
    state = std::string(vault ? "vault on" : "vault off") + ", " + std::to_string(clips) + " clips";
    if (vault) {
        if (auto r = vault_unlock(store, kPassphrase); !r) faults.push_back("vault_unlock: " + r.error().text);
    }

    auto st = store.db.prepare("SELECT id, image FROM clips WHERE image IS NOT NULL");
    if (!st) return {st.error().text};
    while (st->step().value_or(false)) {
        std::string base = st->text(1);
        for (auto size : {PictureSize::Full, PictureSize::Thumbnail}) {
            auto bytes = read_picture_file(store, base, size);
            if (!bytes) {
                faults.push_back("clip " + std::to_string(st->int64(0)) + ": " + bytes.error().text);
            } else if (auto picture = decode_png(*bytes); !picture) {
                faults.push_back("clip " + std::to_string(st->int64(0)) + ": " + picture.error().text);
            }
        }
    }
    return faults;
}

TEST(Crash, AKilledBridgeLeavesASoundStoreWithTheVaultFullyOnOrOff) {
    std::signal(SIGPIPE, SIG_IGN);
    using std::chrono::microseconds;
    struct Moment {
        int kill_after;
        microseconds delay;
    };
    // Early, mid-stream during picture writes, around and inside vault_enable, and later.
    const Moment moments[] = {{1, microseconds(0)},      {8, microseconds(3000)},
                              {kVaultEnableAt - 1, microseconds(0)},
                              {kVaultEnableAt - 1, microseconds(20000)},
                              {kVaultEnableAt - 1, microseconds(120000)},
                              {kVaultEnableAt + 2, microseconds(1000)}, {kRequests - 3, microseconds(0)}};
    std::set<std::string> states;
    for (const auto& moment : moments) {
        TempDir dir;
        run_and_kill(dir.path() / "data", moment.kill_after, moment.delay);
        std::string state;
        auto faults = check_store(dir.path() / "data", state);
        states.insert(state.substr(0, state.find(',')));
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        EXPECT_TRUE(faults.empty()) << "killed " << moment.delay.count() << " µs after reply "
                                    << moment.kill_after << " (" << state << "):\n" << all;
    }
    // The moments cover both sides of vault_enable.
    EXPECT_EQ(states.size(), 2u);
}

}  // namespace
}  // namespace fen
