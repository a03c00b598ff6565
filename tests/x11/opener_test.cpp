/*
 * Checks how links and files are handed to the desktop. GioOpener gets two actions, one that
 * launches a URI and one that shows an item in the file manager; most of the reveal tests pass
 * recorders for them and compare the URIs that arrive. The remaining tests use the real actions:
 * against a bus that isn't there, a scheme nobody handles, a handler script in a child process,
 * and a fake file manager on a private bus served by its own thread.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "base/own_environment.hpp"
#include "platform/linux/gio_opener.hpp"
#include "support/temp_dir.hpp"
#include "x11_support.hpp"

namespace fen {
namespace {

using testing::ScopedEnv;

// Records the URIs handed to it and succeeds or fails as told.
struct Recorder {
    std::vector<std::string> uris;
    bool succeed = true;
    // The action keeps a pointer to this recorder, so the recorder must outlive the opener and
    // stay where it is. Changing succeed later affects actions already handed out.
    GioOpener::UriAction action() {
        return [this](const std::string& uri) -> Status {
            // Recorded before the outcome is chosen, so refused calls are listed too.
            uris.push_back(uri);
            if (succeed) return {};
            return fail("nobody answered");
        };
    }
};

TEST(Opener, a_link_goes_to_the_handler_as_it_is) {
    Recorder launch, show;
    GioOpener opener(launch.action(), show.action());
    // The blank and the $(x) must arrive unescaped and unexpanded.
    ASSERT_TRUE(opener.open_link("https://example.org/a b?q=1&r=$(x)"));
    EXPECT_EQ(launch.uris, std::vector<std::string>{"https://example.org/a b?q=1&r=$(x)"});
    EXPECT_TRUE(show.uris.empty());
}

TEST(Opener, reveal_asks_the_file_manager_and_otherwise_opens_the_containing_folder) {
    TempDir dir;
    const auto file = dir.path() / "a file #1.txt";
    std::ofstream(file) << "x";
    std::filesystem::create_directory(dir.path() / "sub");

    Recorder launch, show;
    GioOpener opener(launch.action(), show.action());
    ASSERT_TRUE(opener.reveal_path(file.string()));
    EXPECT_EQ(show.uris, std::vector<std::string>{file_uri(file)});
    EXPECT_TRUE(launch.uris.empty());

    // With the file manager refusing, the launch action gets the containing folder instead. The
    // trailing slash of "sub/" mustn't make sub its own container, so both calls give the same
    // folder.
    show.succeed = false;
    show.uris.clear();
    ASSERT_TRUE(opener.reveal_path(file.string()));
    ASSERT_TRUE(opener.reveal_path((dir.path() / "sub/").string()));
    EXPECT_EQ(launch.uris, (std::vector<std::string>{file_uri(dir.path()), file_uri(dir.path())}));
    // A bare # would start a fragment and cut the name short, so it becomes %23, and the blank
    // %20.
    EXPECT_EQ(file_uri(file), "file://" + dir.path().string() + "/a%20file%20%231.txt");

    // Now both actions fail, and the failure must reach the caller.
    launch.succeed = false;
    EXPECT_EQ(opener.reveal_path(file.string()).error().text, "nobody answered");
}

// "lnk/../evil.sh/sub", where lnk is a link into another folder, exists through the link; read by
// its letters it would name a folder "sub" inside the script evil.sh, whose "containing folder"
// the default handler would then open: the script. The real path is shown instead.
TEST(Opener, reveal_resolves_links_before_dot_dot_and_hands_the_handler_only_a_folder) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "real" / "inner");
    fs::create_directories(dir.path() / "real" / "evil.sh" / "sub");
    std::ofstream(dir.path() / "evil.sh") << "#!/bin/sh\necho run\n";
    fs::permissions(dir.path() / "evil.sh", fs::perms::owner_all);
    fs::create_directory_symlink(dir.path() / "real" / "inner", dir.path() / "lnk");
    // Followed on disk, lnk leads to real/inner, ".." to real, and the rest to real/evil.sh/sub.
    // Shortened as text, the same path would be evil.sh/sub beside lnk, where evil.sh is the
    // script.
    const std::string path = (dir.path() / "lnk" / ".." / "evil.sh" / "sub").string();
    // The temporary directory may itself lie behind a link, so the expected path is resolved as
    // well.
    const auto real = fs::canonical(dir.path()) / "real" / "evil.sh";

    Recorder launch, show;
    show.succeed = false;
    GioOpener opener(launch.action(), show.action());
    ASSERT_TRUE(opener.reveal_path(path));
    EXPECT_EQ(show.uris, std::vector<std::string>{file_uri(real / "sub")});
    EXPECT_EQ(launch.uris, std::vector<std::string>{file_uri(real)});
    for (const auto& uri : launch.uris) {
        // GLib allocates the name, so it is released with g_free.
        char* name = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        EXPECT_TRUE(fs::is_directory(name)) << uri;
        g_free(name);
    }
}

TEST(Opener, containing_folder_of_files_folders_and_the_root) {
    // A trailing slash or dot parts don't change which item is meant: "/home/ann/./x/.." is
    // /home/ann, whose container is /home. The root contains itself.
    EXPECT_EQ(containing_folder("/home/ann/notes.txt"), "/home/ann");
    EXPECT_EQ(containing_folder("/home/ann/"), "/home");
    EXPECT_EQ(containing_folder("/home/ann/./x/.."), "/home");
    EXPECT_EQ(containing_folder("/"), "/");
}

TEST(Opener, without_a_session_bus_the_file_manager_call_fails_with_its_reason) {
    TempDir dir;
    // No socket exists at this path, so connecting fails without a daemon being involved.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string());
    const auto shown = show_item_in_file_manager(file_uri(dir.path()));
    ASSERT_FALSE(shown);
    EXPECT_FALSE(shown.error().text.empty());
}

TEST(Opener, a_uri_nothing_handles_fails_with_the_desktops_reason) {
    // The wording belongs to the desktop, so the test asks only that there is some.
    const auto launched = launch_default_handler("fennimar-test-no-such-scheme:nothing");
    ASSERT_FALSE(launched);
    EXPECT_FALSE(launched.error().text.empty());
}

// A link's handler, installed for a scheme of its own in private data and configuration folders:
// it writes the environment it was started with beside itself.
void install_environment_recorder(const std::filesystem::path& dir) {
    const auto script = dir / "record-environment";
    // $0 is the script's own path. The output is renamed into place when complete, so whoever
    // waits for the .txt file never reads half of it.
    std::ofstream(script) << "#!/bin/sh\nenv > \"$0.txt.part\" && mv \"$0.txt.part\" \"$0.txt\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "data/applications");
    // The entry declares the scheme, and the list written below makes it the default. GIO finds
    // the two through XDG_DATA_HOME and XDG_CONFIG_HOME, which the test sets to these folders.
    std::ofstream(dir / "data/applications/fennimar-test-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/fennimar-test-env;\n";
    std::filesystem::create_directories(dir / "config");
    std::ofstream(dir / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/fennimar-test-env=fennimar-test-recorder.desktop\n";
}

TEST(OpenerDeathTest, a_links_handler_starts_without_the_programs_own_settings) {
    TempDir dir;
    install_environment_recorder(dir.path());
    // In a process of its own: GIO reads the folders' places once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the program again and runs this test from its top, so the child
    // installs a recorder of its own. Both system search paths point to a folder that doesn't
    // exist, which keeps the machine's handlers out. The child waits up to 1000 times 10 ms, about
    // ten seconds, for the script's output. It exits with 2 if nothing was launched, 1 if the
    // environment is wrong and 0 if it is right.
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
            setenv("XDG_DATA_DIRS", (dir.path() / "none").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
            setenv("XDG_CONFIG_DIRS", (dir.path() / "none").c_str(), 1);
            setenv("FENNIMAR_TEST_USERS_OWN", "kept", 1);
            set_own_environment("FENNIMAR_TEST_PROGRAMS_OWN", "1");
            // Set by the user first, so the user's, not the program's.
            set_own_environment("FENNIMAR_TEST_USERS_OWN", "replaced");
            if (!launch_default_handler("fennimar-test-env:anything")) std::exit(2);
            const auto written = dir.path() / "record-environment.txt";
            for (int i = 0; i < 1000 && !std::filesystem::exists(written); ++i) usleep(10000);
            std::ifstream in(written);
            const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "handler's environment:\n%s", env.c_str());
            const bool right = env.find("FENNIMAR_TEST_USERS_OWN=kept\n") != std::string::npos &&
                               env.find("FENNIMAR_TEST_PROGRAMS_OWN") == std::string::npos;
            std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "handler's environment");
}

// A file manager on a private session bus that records what it is asked to show.
class FakeFileManager {
public:
    // Returns only when the serving thread has reported Ready or Failed, so ready() gives a final
    // answer. With --fork the started command ends once the daemon runs in the background, and
    // --print-pid tells which process to stop later.
    explicit FakeFileManager(const std::filesystem::path& dir) {
        address_ = "unix:path=" + (dir / "bus").string();
        auto started = testing::run_program(
            {"dbus-daemon", "--session", "--fork", "--print-pid", "--address=" + address_}, "", true);
        // Without a daemon no thread starts and the state stays Starting, so ready() is false and
        // the destructor has nothing to stop.
        if (started.status != 0) return;
        // stoi stops at the line end: "1234\n" gives 1234.
        daemon_ = std::stoi(started.out);
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        // The condition is checked under the lock, so a report made before the wait begins isn't
        // lost.
        ready_changed_.wait(lock, [this] { return state_ != State::Starting; });
    }
    ~FakeFileManager() {
        if (thread_.joinable()) {
            if (ready()) {
                // Ready is reported just before the loop starts, and a direct quit in that gap
                // would be forgotten. Queued on the loop's context, it runs only once the loop
                // does.
                g_main_context_invoke(
                    context_,
                    [](gpointer loop) {
                        g_main_loop_quit(static_cast<GMainLoop*>(loop));
                        return gboolean(G_SOURCE_REMOVE);
                    },
                    loop_);
            }
            // After a failure serve() returns by itself, so joining needs no quit.
            thread_.join();
        }
        // Last, when the thread has closed its connection. The forked daemon is no child of this
        // process, so there is nothing to wait for.
        if (daemon_ > 0) kill(daemon_, SIGTERM);
    }
    bool ready() {
        std::lock_guard lock(mutex_);
        return state_ == State::Ready;
    }
    const std::string& address() const { return address_; }
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    enum class State { Starting, Ready, Failed };

    void serve() {
        context_ = g_main_context_new();
        // GDBus delivers method calls to the context that is the thread's default when the object
        // is registered, so this comes first; otherwise loop_ would never see them.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                auto* fake = static_cast<FakeFileManager*>(self);
                const gchar** uris = nullptr;
                const gchar* startup = nullptr;
                // This format allocates only the array. The strings still belong to the
                // parameters, so they are copied below and only the array is freed.
                g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
                {
                    // Runs on the serving thread while shown() may read on the test's. The URIs
                    // are stored before the reply goes out, so a caller that has its answer finds
                    // them listed.
                    std::lock_guard lock(fake->mutex_);
                    for (auto** uri = uris; uri && *uri; ++uri) fake->shown_.push_back(std::string(method) + " " + *uri);
                }
                g_free(uris);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        // The object is registered before the name is requested, so whoever finds the name also
        // finds the object behind it.
        bool ok = bus && node &&
                  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                                    this, nullptr, nullptr) > 0;
        if (ok) {
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, nullptr);
            ok = reply != nullptr;
            if (reply) g_variant_unref(reply);
        }
        {
            // context_ and loop_ are set before this lock is taken, so a thread that sees Ready
            // through ready() may use them.
            std::lock_guard lock(mutex_);
            state_ = ok ? State::Ready : State::Failed;
        }
        ready_changed_.notify_all();
        // Blocks here until the destructor's quit; after a failure the cleanup follows at once.
        if (ok) g_main_loop_run(loop_);
        if (node) g_dbus_node_info_unref(node);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_pop_thread_default(context_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    std::string address_;
    pid_t daemon_ = -1;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ready_changed_;
    State state_ = State::Starting;
    std::vector<std::string> shown_;
};

TEST(Opener, reveal_asks_the_file_manager_on_the_session_bus_to_show_the_item) {
    TempDir dir;
    const auto file = dir.path() / "shown.txt";
    std::ofstream(file) << "x";
    FakeFileManager fake(dir.path());
    if (!fake.ready()) GTEST_SKIP() << "dbus-daemon is not available";
    // Declared after the fake, so the old address is back before the private bus stops.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", fake.address());

    Recorder launch;
    GioOpener opener(launch.action(), show_item_in_file_manager);
    ASSERT_TRUE(opener.reveal_path(file.string()));
    // No wait is needed: reveal_path has had its reply by now.
    EXPECT_EQ(fake.shown(), std::vector<std::string>{"ShowItems " + file_uri(file)});
    EXPECT_TRUE(launch.uris.empty());
}

}  // namespace
}  // namespace fen
