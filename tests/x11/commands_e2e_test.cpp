// Commands that reach the desktop: copying back to the real clipboard, the export into the
// XDG Downloads folder and start at login through the autostart entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/export.hpp"
#include "store/png.hpp"
#include "x11_app.hpp"
#include "x11_support.hpp"

namespace fen {
namespace {

using testing::make_picture;
using testing::ScopedEnv;
using testing::X11App;
using testing::xclip_paste;

// Read as binary so that line breaks stay as they are. A file that cannot be opened gives an empty
// string, which then fails the searches made in it.
std::string read_text_file(const std::filesystem::path& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// Copies a stored clip back with "copy_clip", then lets the watcher see its own write: it
// must record nothing (no new row, no refresh) and empty the last-written slot.
void copy_back_unrecorded(X11App& x, int64_t id) {
    x.ok("copy_clip", {{"id", id}, {"paste", false}});
    // Read after the copy, so a refresh made by the command itself is already part of the value to
    // compare with.
    const int64_t used_at = x.scalar("SELECT used_at FROM clips WHERE id = " + std::to_string(id));
    const int64_t count = x.clip_count();
    // Moves the clock a minute past the last use. Were the watcher to refresh the row, used_at
    // would go from, say, 1000 to 61000, where a clock standing still could hide it.
    x.clock.fix(used_at + 60'000);
    EXPECT_EQ(x.poll_after_change(), std::nullopt);
    EXPECT_EQ(x.clip_count(), count);
    EXPECT_EQ(x.scalar("SELECT used_at FROM clips WHERE id = " + std::to_string(id)), used_at);
    // The lock is held until the function returns, so the poll above has to be over by now.
    auto slot = x.app->slot.lock();
    // A failed assertion leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(slot);
    EXPECT_EQ(**slot, std::nullopt) << "the watcher never saw the program's own write";
}

TEST(CopyOnX11, copy_clip_puts_the_exact_text_where_other_programs_paste_it) {
    X11App x;
    // Leading blanks, a tab, both kinds of line break and no break at the end: trimming or tidying
    // anywhere on the way through the store would show.
    const std::string text = "  grüße ✓\n\ttabbed line\r\nlast line without a break";
    ASSERT_EQ(capture(*x.app, CaptureEvent{text, std::nullopt}), Outcome::Stored);
    const auto row = x.newest();
    ASSERT_TRUE(row);

    copy_back_unrecorded(x, row->id);
    EXPECT_EQ(xclip_paste(), text);
    EXPECT_EQ(xclip_paste("text/plain;charset=utf-8"), text);
}

TEST(CopyOnX11, copy_clip_of_a_picture_offers_a_png_of_the_same_pixels) {
    X11App x;
    const Picture picture = make_picture(97, 61);
    ASSERT_EQ(capture(*x.app, CaptureEvent{picture, std::nullopt}), Outcome::Stored);
    const auto row = x.newest();
    ASSERT_TRUE(row);
    // Makes sure the clip was stored as a picture, so that the copy below really takes the
    // picture's path.
    ASSERT_EQ(row->kind, "image");

    copy_back_unrecorded(x, row->id);
    const auto png = xclip_paste("image/png");
    ASSERT_TRUE(png);
    // Storing and copying may encode the picture anew, so the pixels are compared and not the PNG
    // bytes.
    const auto decoded = decode_png(std::span(reinterpret_cast<const uint8_t*>(png->data()), png->size()));
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(*decoded, picture);
}

TEST(ExportOnX11, the_export_lands_in_the_downloads_folder_that_user_dirs_names) {
    TempDir home, config;
    // Both variables are set before the app is created, so that it finds the temporary folders
    // from its start and the real home stays out of the test.
    ScopedEnv home_env("HOME", home.path().string());
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().string());
    const auto downloads = home.path() / "Téléchargements";
    std::filesystem::create_directories(downloads);
    std::filesystem::create_directories(home.path() / "Downloads");  // present, but not the named one
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the app can read it.
    std::ofstream(config.path() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";

    X11App x;
    ASSERT_EQ(capture(*x.app, CaptureEvent{std::string("exported words"), std::nullopt}), Outcome::Stored);
    const auto written = x.ok("export_history");
    ASSERT_TRUE(written.is_string()) << written.dump();
    const std::filesystem::path path = written.get<std::string>();
    EXPECT_EQ(path.parent_path(), downloads);
    // The name is built from the app's test clock and not from the system time, so the expected
    // one can be worked out here.
    EXPECT_EQ(path.filename(), export_file_name(x.clock.now_ms()));
    EXPECT_NE(read_text_file(path).find("exported words"), std::string::npos);
    // The folder with the usual name exists and must stay empty, which rules out both a fallback
    // and a second copy.
    EXPECT_TRUE(std::filesystem::is_empty(home.path() / "Downloads"));
}

TEST(SettingsOnX11, start_at_login_writes_and_removes_the_autostart_entry) {
    TempDir config;
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().string());
    const auto entry = config.path() / "autostart" / "com.fennimar.app.desktop";
    X11App x;
    // The whole settings object is fetched and sent back with one field changed, so the other
    // settings keep their values.
    auto settings = x.ok("app_info")["settings"];
    ASSERT_EQ(settings["launchAtLogin"], false);

    settings["launchAtLogin"] = true;
    auto info = x.ok("save_settings", {{"settings", settings}});
    EXPECT_EQ(info["settings"]["launchAtLogin"], true);
    ASSERT_TRUE(std::filesystem::exists(entry));
    // The entry has to pass this switch along; a bare command line would fail here.
    EXPECT_NE(read_text_file(entry).find("--hidden"), std::string::npos);

    settings["launchAtLogin"] = false;
    info = x.ok("save_settings", {{"settings", settings}});
    EXPECT_EQ(info["settings"]["launchAtLogin"], false);
    // Switching the setting off must remove the file itself and not merely mark it as disabled.
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(SettingsOnX11, an_autostart_entry_that_cannot_be_written_leaves_the_setting_off) {
    TempDir config;
    // A plain file in the place of the folder makes the write fail for any user, even one whom
    // missing permissions would not stop.
    std::ofstream(config.path() / "autostart") << "a file where the folder should be";
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().string());
    X11App x;
    auto settings = x.ok("app_info")["settings"];
    settings["launchAtLogin"] = true;
    // Uses call() and not ok(), because the error is the expected result and its text is looked
    // at.
    const auto refused = x.call("save_settings", {{"settings", settings}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.starts_with("Couldn't change start-up setting: ")) << refused.error().text;
    // Asked for afresh after the refusal: the stored setting must agree with the entry, which was
    // never written.
    EXPECT_EQ(x.ok("app_info")["settings"]["launchAtLogin"], false);
}

}  // namespace
}  // namespace fen
