#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <sstream>

#include "platform/linux/autostart.hpp"
#include "support/temp_dir.hpp"
#include "x11_support.hpp"

namespace fen {
namespace {

using testing::ScopedEnv;

// The program and arguments a desktop reads from an Exec value: the key file's string
// unescaping, then field codes ("%%" is a percent sign), then the quoting rules, which are
// the shell's double-quote rules.
std::vector<std::string> exec_argv(const std::string& exec_value) {
    const std::string file = "[Desktop Entry]\nExec=" + exec_value + "\n";
    GKeyFile* keys = g_key_file_new();
    std::vector<std::string> out;
    if (g_key_file_load_from_data(keys, file.data(), file.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        std::string expanded;
        for (const char* p = exec; p && *p; ++p) {
            if (p[0] == '%' && p[1] == '%') ++p;
            expanded.push_back(*p);
        }
        g_free(exec);
        gchar** argv = nullptr;
        if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
            for (gchar** a = argv; *a; ++a) out.emplace_back(*a);
            g_strfreev(argv);
        }
    }
    g_key_file_free(keys);
    return out;
}

TEST(Autostart, the_exec_value_gives_back_the_program_and_hidden) {
    for (const std::string program : {"/usr/bin/fennimar", "/opt/My Apps/fennimar", "/o/\"quoted\"/f",
                                      "/o/$HOME/`x`/f", "/o/100%/f", "/o/back\\slash/f", "/o/new\nline/f"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(exec_argv(desktop_exec_value(program)), (std::vector<std::string>{program, "--hidden"}));
    }
}

TEST(Autostart, start_at_login_writes_and_removes_the_entry) {
    TempDir config;
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().string());
    const auto entry = config.path() / "autostart" / "com.fennimar.app.desktop";
    EXPECT_EQ(autostart_entry_path(), entry);

    ASSERT_TRUE(set_autostart(true));
    std::ostringstream text;
    text << std::ifstream(entry).rdbuf();
    EXPECT_TRUE(text.str().starts_with("[Desktop Entry]\nType=Application\nName=Fennimar\n")) << text.str();
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_NE(text.str().find("\nExec=" + desktop_exec_value(self.string()) + "\n"), std::string::npos) << text.str();
    // Desktops skip the entry once the program is gone.
    EXPECT_NE(text.str().find("\nTryExec=" + self.string() + "\n"), std::string::npos) << text.str();

    ASSERT_TRUE(set_autostart(true));  // again: still one entry
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);

    ASSERT_TRUE(set_autostart(false));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(set_autostart(false));  // nothing left to remove
}

TEST(Autostart, a_config_folder_that_cannot_be_written_gives_the_system_error) {
    TempDir config;
    std::ofstream(config.path() / "autostart") << "a file where the folder should be";
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().string());
    const auto written = set_autostart(true);
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().text.empty());
}

TEST(Autostart, the_entry_is_a_valid_key_file_that_names_the_installed_icon) {
    const auto text = autostart_entry("/usr/bin/fennimar");
    ASSERT_TRUE(text);
    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(keys, text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) << *text;
    const auto value = [&](const char* key) {
        gchar* v = g_key_file_get_string(keys, "Desktop Entry", key, nullptr);
        std::string out = v ? v : "";
        g_free(v);
        return out;
    };
    // Session managers and autostart settings show the entry with the icon the package installs
    // into the icon theme (data/icons), by the same name as the application's desktop file.
    EXPECT_EQ(value("Icon"), "com.fennimar.app");
    EXPECT_EQ(value("Name"), "Fennimar");
    EXPECT_EQ(value("Type"), "Application");
    g_key_file_free(keys);
}

TEST(Autostart, a_path_that_is_not_utf8_is_refused) {
    EXPECT_FALSE(autostart_entry("/opt/\xff/fennimar"));
}

TEST(Autostart, WhichSessionsStartTheEntries) {
    struct Case {
        std::string_view desktop;
        bool sway_or_i3;
        bool runs;
    };
    const Case cases[] = {
        {"GNOME", false, true},           {"ubuntu:GNOME", false, true}, {"KDE", false, true},
        {"XFCE", false, true},            {"sway", true, false},         {"sway", false, false},
        {"", true, false},                {"SWAY", false, false},        {"Hyprland", false, false},
        {"i3", true, false},              {"", false, true},             {"::", true, false},
        // A desktop started inside sway's socket (a nested session) still runs its own.
        {"KDE", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session_runs_autostart(c.desktop, c.sway_or_i3), c.runs) << c.desktop << " " << c.sway_or_i3;
    }
}

}  // namespace
}  // namespace fen
