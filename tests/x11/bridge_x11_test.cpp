// `fennimar-bridge --x11` as a headless recorder: another program copies, and the bridge's
// own watcher thread stores it where list_clips finds it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"
#include "x11_support.hpp"

extern char** environ;

namespace fen {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;
using testing::ScopedEnv;
using testing::xclip_copy;

// The bridge as a child process, spoken to one JSON line at a time.
class Bridge {
public:
    explicit Bridge(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> argv = {FENNIMAR_BINARY_DIR "/fennimar-bridge"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> c_argv;
        for (auto& a : argv) c_argv.push_back(a.data());
        c_argv.push_back(nullptr);
        if (posix_spawn(&pid_, c_argv[0], &actions, nullptr, c_argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }

    ~Bridge() {
        if (in_ >= 0) close(in_);  // end of input: the bridge quits
        if (out_ >= 0) close(out_);
        if (pid_ > 0) {
            const auto deadline = SteadyClock::now() + 10s;
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (SteadyClock::now() > deadline) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(10ms);
            }
        }
    }

    bool started() const { return pid_ > 0; }

    // Sends one command and gives its reply line, skipping event lines; nothing when the
    // bridge does not answer in time.
    std::optional<json> call(const std::string& cmd, const json& args = json::object()) {
        const int id = ++next_id_;
        const std::string line = json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
        if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::nullopt;
        const auto deadline = SteadyClock::now() + 20s;
        while (auto reply = read_line(deadline)) {
            json parsed = json::parse(*reply, nullptr, false);
            if (parsed.is_object() && parsed.contains("id") && parsed["id"] == id) return parsed;
            if (parsed.is_object() && parsed.contains("event")) events_.push_back(parsed["event"].get<std::string>());
        }
        return std::nullopt;
    }

    const std::vector<std::string>& events() const { return events_; }

private:
    std::optional<std::string> read_line(SteadyClock::time_point deadline) {
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int next_id_ = 0;
    std::string buffer_;
    std::vector<std::string> events_;
};

TEST(BridgeOnX11, a_copy_in_another_program_shows_in_list_clips) {
    TempDir data;
    ScopedEnv data_env("FENNIMAR_DATA_DIR", data.path().string());
    Bridge bridge({"--x11"});
    ASSERT_TRUE(bridge.started());
    const auto info = bridge.call("app_info");
    ASSERT_TRUE(info && info->contains("ok")) << (info ? info->dump() : "no reply");
    EXPECT_EQ((*info)["ok"]["dataDir"], data.path().string());

    const std::string text = "recorded by the headless bridge";
    xclip_copy(text);
    std::optional<json> found;
    const auto deadline = SteadyClock::now() + 10s;
    while (!found && SteadyClock::now() < deadline) {
        const auto list = bridge.call("list_clips", {{"query", json::object()}});
        ASSERT_TRUE(list && (*list)["ok"].is_array()) << (list ? list->dump() : "no reply");
        for (const auto& row : (*list)["ok"])
            if (row["preview"] == text) found = row;
        if (!found) std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(found) << "the bridge never recorded the copy";
    EXPECT_EQ((*found)["kind"], "text");
    EXPECT_NE(std::find(bridge.events().begin(), bridge.events().end(), "clips-changed"), bridge.events().end());

    // The simulated clipboard's harness commands have nothing to drive here.
    const auto refused = bridge.call("harness.poll");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"], "harness.poll only works with the simulated clipboard") << refused->dump();
}

// Export is a real file operation even with the simulated desktop: the bridge writes into the
// XDG Downloads folder of the user it runs as.
TEST(Bridge, exports_into_the_users_xdg_downloads_folder) {
    TempDir data, home;
    const auto downloads = home.path() / "Transfers";
    std::filesystem::create_directories(downloads);
    std::filesystem::create_directories(home.path() / "config");
    std::ofstream(home.path() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Transfers\"\n";
    ScopedEnv data_env("FENNIMAR_DATA_DIR", data.path().string());
    ScopedEnv home_env("HOME", home.path().string());
    ScopedEnv config_env("XDG_CONFIG_HOME", (home.path() / "config").string());
    Bridge bridge({});
    ASSERT_TRUE(bridge.started());
    ASSERT_TRUE(bridge.call("harness.capture", {{"text", "exported text"}}));

    const auto reply = bridge.call("export_history");
    ASSERT_TRUE(reply && reply->contains("ok")) << (reply ? reply->dump() : "no reply");
    const std::filesystem::path written = (*reply)["ok"].get<std::string>();
    EXPECT_EQ(written.parent_path(), downloads);
    EXPECT_EQ(written.filename().string().rfind("Fennimar-export-", 0), 0u) << written;
    std::ifstream file(written);
    const json exported = json::parse(file, nullptr, false);
    ASSERT_TRUE(exported.is_object()) << "the export is not JSON";
    EXPECT_NE(exported.dump().find("exported text"), std::string::npos);
}

TEST(Bridge, export_without_downloads_or_documents_goes_into_the_home_folder) {
    TempDir data, home;
    ScopedEnv data_env("FENNIMAR_DATA_DIR", data.path().string());
    ScopedEnv home_env("HOME", home.path().string());
    ScopedEnv config_env("XDG_CONFIG_HOME", (home.path() / "config").string());
    Bridge bridge({});
    ASSERT_TRUE(bridge.started());
    const auto reply = bridge.call("export_history");
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->contains("ok")) << reply->dump();
    const std::filesystem::path written = (*reply)["ok"].get<std::string>();
    EXPECT_EQ(written.parent_path(), home.path()) << reply->dump();
    EXPECT_TRUE(written.filename().string().starts_with("Fennimar-export-"));
    EXPECT_TRUE(std::filesystem::is_regular_file(written));
}

}  // namespace
}  // namespace fen
