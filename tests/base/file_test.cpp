#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/file.hpp"
#include "support/temp_dir.hpp"

namespace fen {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFile, BothWaysLeaveTheWholeFileUnderItsNameForTheUserOnly) {
    TempDir dir;
    const std::vector<uint8_t> bytes(300000, 7);
    ASSERT_TRUE(write_file_atomically(dir.path() / "synced", bytes));
    ASSERT_TRUE(write_file_unsynced(dir.path() / "later", bytes));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"later", "synced"}));
    for (const char* name : {"synced", "later"}) {
        EXPECT_EQ(read_file(dir.path() / name).value(), bytes) << name;
        struct stat st {};
        ASSERT_EQ(::stat((dir.path() / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // Another write replaces the file whole.
    ASSERT_TRUE(write_file_unsynced(dir.path() / "later", std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(read_file(dir.path() / "later").value(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(WriteFile, AFolderThatIsNotThereFailsWithTheSystemsTextAndLeavesNothing) {
    TempDir dir;
    auto written = write_file_unsynced(dir.path() / "missing" / "file", std::vector<uint8_t>{1});
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().text.find("No such file or directory"), std::string::npos) << written.error().text;
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(SyncFiles, SkipsFilesThatAreGone) {
    TempDir dir;
    ASSERT_TRUE(write_file_unsynced(dir.path() / "here", std::vector<uint8_t>{1}));
    sync_files({dir.path() / "gone", dir.path() / "here"});
    EXPECT_EQ(read_file(dir.path() / "here").value(), std::vector<uint8_t>{1});
}

}  // namespace
}  // namespace fen
