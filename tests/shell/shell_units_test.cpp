// The desktop frame's pure parts: the shortcut grammar and which request paths the app's
// scheme serves.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/shell/accelerator.hpp"
#include "app/shell/app_scheme.hpp"
#include "app/shell/child_stderr.hpp"

namespace fen {
namespace {

constexpr unsigned kShift = 1u << 0, kControl = 1u << 2, kAlt = 1u << 3, kSuper = 1u << 6;

TEST(Accelerator, ReadsModifierNamesAndOneKey) {
    struct Case {
        const char* text;
        Accelerator expected;
    };
    const Case cases[] = {
        {"Ctrl+Alt+V", {GDK_KEY_v, kControl | kAlt}},
        {"Ctrl+Shift+V", {GDK_KEY_v, kControl | kShift}},
        {"Ctrl+`", {GDK_KEY_grave, kControl}},
        {"Alt+V", {GDK_KEY_v, kAlt}},
        {"control+alt+v", {GDK_KEY_v, kControl | kAlt}},
        {"Super+Space", {GDK_KEY_space, kSuper}},
        {"CmdOrCtrl+F12", {GDK_KEY_F12, kControl}},
        {"Ctrl++", {GDK_KEY_plus, kControl}},
        {"Alt+PageDown", {GDK_KEY_Page_Down, kAlt}},
        {"Shift+1", {GDK_KEY_1, kShift}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(Accelerator, RefusesWhatIsNotModifiersAndOneKey) {
    for (const char* text : {"", "Ctrl+", "Ctrl+Alt", "Hyper+V", "Ctrl+NoSuchKey", "V+Ctrl", "Ctrl+V+X"}) {
        EXPECT_FALSE(parse_accelerator(text)) << text;
    }
}

// GNOME Shell binds keys in GTK's syntax; Super must be named as such, not as Mod4.
TEST(Accelerator, IsWrittenInGtksSyntaxForGnomeShell) {
    const struct {
        const char* text;
        const char* gtk;
    } cases[] = {
        {"Ctrl+Alt+V", "<Control><Alt>v"},
        {"Super+Shift+F12", "<Shift><Super>F12"},
        {"Ctrl+`", "<Control>grave"},
        {"Alt+Space", "<Alt>space"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(gtk_accelerator_text(*parsed), c.gtk) << c.text;
    }
}

TEST(AppScheme, ServesOnlyPlainBundledFileNames) {
    EXPECT_EQ(bundled_resource_path("/index.html"), "/com/fennimar/app/ui/index.html");
    EXPECT_EQ(bundled_resource_path("/assets/index-1.js"), "/com/fennimar/app/ui/assets/index-1.js");
    for (const char* path : {"", "index.html", "/", "/../etc/passwd", "/assets/../index.html", "/./index.html",
                             "//index.html", "/assets/", "/%2e%2e/x", "/a\\b"}) {
        EXPECT_FALSE(bundled_resource_path(path)) << path;
    }
}

TEST(AppScheme, KnowsItsOwnOrigin) {
    EXPECT_TRUE(is_app_uri("fennimar://app/index.html?window=quick"));
    for (const char* uri : {"fennimar://other/index.html", "fennimar://app:1/index.html", "https://app/index.html",
                            "file:///etc/passwd", "fennimar://user@app/index.html", "about:blank"}) {
        EXPECT_FALSE(is_app_uri(uri)) << uri;
    }
}

TEST(ChildStderr, TheWebProcessesSettingsPortalWarningAloneIsLeftOut) {
    EXPECT_TRUE(is_portal_settings_warning(
        "(WebKitWebProcess:2): Gdk-WARNING **: 19:07:30.480: Failed to read portal settings: GDBus.Error:x"));
    EXPECT_FALSE(is_portal_settings_warning("(fennimar:12): Gdk-WARNING **: 19:07:30.480: Failed to read the clipboard"));
    EXPECT_FALSE(is_portal_settings_warning("Failed to read portal settings: said by someone else"));

    // The filter writes to the standard error there was when it was first used: a file here.
    char path[] = "/tmp/fennimar-child-stderr-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    with_filtered_child_stderr([] {
        // A child that inherits fd 2 as a web process does, writing as GLib writes its warnings.
        const int status = std::system(
            "printf '\\n(WebKitWebProcess:2): Gdk-WARNING **: 19:07:30.480: Failed to read portal settings: "
            "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown\\nkept line\\n\\n(WebKitWebProcess:2): "
            "Gtk-WARNING **: 19:07:31.000: another warning\\nlast\\n' >&2");
        EXPECT_EQ(status, 0);
    });
    std::fputs("the program's own line\n", stderr);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    const auto contents = [&] {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (contents().find("last\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string written = contents();
    // The program's own line went straight to its standard error, the child's through the filter.
    EXPECT_NE(written.find("the program's own line\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("portal"), std::string::npos) << written;
    EXPECT_NE(written.find("kept line\n\n(WebKitWebProcess:2): Gtk-WARNING **: 19:07:31.000: another warning\nlast\n"),
              std::string::npos)
        << written;
    close(file);
    unlink(path);
}

}  // namespace
}  // namespace fen
