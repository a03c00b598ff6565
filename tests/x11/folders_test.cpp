/*
 * Checks how the user's Downloads and Documents folders are found: first by parsing the text of a
 * user-dirs file alone, then through XdgFolders over real directories. The fixture points HOME and
 * XDG_CONFIG_HOME at two fresh temporary directories, so the machine's own home plays no part.
 * Each fixture test writes the file and creates its folders before it asks for an answer.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/linux/xdg_dirs.hpp"
#include "support/temp_dir.hpp"
#include "x11_support.hpp"

namespace fen {
namespace {

using testing::ScopedEnv;

TEST(UserDirs, entries_are_read_as_the_xdg_file_writes_them) {
    const std::filesystem::path home = "/home/ann";
    struct Case {
        std::string text;
        std::optional<std::filesystem::path> downloads;
    };
    // A value counts when it is quoted and begins with a slash or with $HOME as a whole word, so
    // $HOMEX gives nothing. The last of two entries wins: a, then b, gives /home/ann/b.
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ann/Downloads"},
        {"# comment\n  XDG_DOWNLOAD_DIR = \"$HOME/Mes t\\\"él\"  \r\n", "/home/ann/Mes t\"él"},
        {"XDG_DOWNLOAD_DIR=\"/srv/dl/\"", "/srv/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/ann"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/ann/b"},
        {"XDG_DOWNLOAD_DIR=\"relative/dl\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/unquoted", std::nullopt},
        {"XDG_DOWNLOAD_DIRS=\"$HOME/other\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"", std::nullopt},
        {"#XDG_DOWNLOAD_DIR=\"$HOME/dl\"", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(user_dir_entry(c.text, "XDG_DOWNLOAD_DIR", home), c.downloads);
    }
}

class Folders : public ::testing::Test {
protected:
    TempDir home;
    TempDir config;
    // Members are destroyed in reverse order, so the variables get their old values back before
    // the directories they name are removed.
    ScopedEnv home_env{"HOME", home.path().string()};
    ScopedEnv config_env{"XDG_CONFIG_HOME", config.path().string()};
    XdgFolders folders;

    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test reads it.
    void write_user_dirs(const std::string& text) { std::ofstream(config.path() / "user-dirs.dirs") << text; }
};

TEST_F(Folders, the_user_dirs_file_names_the_folders) {
    std::filesystem::create_directories(home.path() / "Téléchargements");
    std::filesystem::create_directories(home.path() / "Docs");
    // Downloads exists too, so preferring the usual name to the file's entry would fail here.
    std::filesystem::create_directories(home.path() / "Downloads");
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(folders.downloads(), home.path() / "Téléchargements");
    EXPECT_EQ(folders.documents(), home.path() / "Docs");
}

TEST_F(Folders, the_usual_folders_serve_when_the_file_names_none_that_exists) {
    // Downloads has an entry whose folder is absent, Documents has no entry at all; both must fall
    // back.
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n");
    std::filesystem::create_directories(home.path() / "Downloads");
    std::filesystem::create_directories(home.path() / "Documents");
    EXPECT_EQ(folders.downloads(), home.path() / "Downloads");
    EXPECT_EQ(folders.documents(), home.path() / "Documents");
}

TEST_F(Folders, without_any_folder_the_error_says_which_is_missing) {
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n");
    EXPECT_EQ(folders.downloads().error().text, "Couldn't find your Downloads folder");
    EXPECT_EQ(folders.documents().error().text, "Couldn't find your Documents folder");
}

TEST_F(Folders, a_relative_config_home_is_ignored_for_the_one_in_home) {
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    std::filesystem::create_directories(home.path() / ".config");
    std::filesystem::create_directories(home.path() / "dl");
    std::ofstream(home.path() / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n";
    EXPECT_EQ(folders.downloads(), home.path() / "dl");
}

}  // namespace
}  // namespace fen
