#include <gtest/gtest.h>

#include "base/clip_format.hpp"

namespace fen {
namespace {

using Formats = std::vector<ClipFormat>;

ClipFormat format(std::string_view mime, std::string bytes) { return {std::string(mime), std::move(bytes)}; }

TEST(FileList, ReadFromTheFormsFileManagersOffer) {
    struct Case {
        const char* name;
        Formats formats;
        std::vector<std::string> paths;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"Nautilus and Thunar: the GNOME list with its word",
         {format(kGnomeFilesFormat, "copy\nfile:///home/ann/a%20b.txt\nfile:///home/ann/Caf%C3%A9")},
         {"/home/ann/a b.txt", "/home/ann/Café"},
         false},
        {"a cut", {format(kGnomeFilesFormat, "cut\nfile:///tmp/x\n")}, {"/tmp/x"}, true},
        {"Dolphin: text/uri-list with KDE's mark",
         {format(kUriListFormat, "file:///tmp/x\r\nfile://localhost/tmp/y\r\n"), format(kKdeCutFormat, "1")},
         {"/tmp/x", "/tmp/y"},
         true},
        {"comments and other hosts' or schemes' URIs are no local files",
         {format(kUriListFormat, "# a comment\r\nfile://elsewhere/tmp/x\r\nhttps://example.com/\r\nfile:///tmp/z\r\n")},
         {"/tmp/z"},
         false},
        {"the GNOME list wins over the URI list",
         {format(kUriListFormat, "file:///other\r\n"), format(kGnomeFilesFormat, "copy\nfile:///tmp/x")},
         {"/tmp/x"},
         false},
        {"a NUL in a path is refused", {format(kUriListFormat, "file:///tmp/a%00b\r\n")}, {}, false},
        {"HTML alone names no files", {format(kHtmlFormat, "<b>x</b>")}, {}, false},
    };
    for (const auto& c : cases) {
        auto files = files_from_formats(c.formats);
        if (c.paths.empty()) {
            EXPECT_FALSE(files) << c.name;
            continue;
        }
        ASSERT_TRUE(files) << c.name;
        EXPECT_EQ(files->paths, c.paths) << c.name;
        EXPECT_EQ(files->cut, c.cut) << c.name;
    }
}

TEST(FileList, TheMissingFormIsMadeAndTheOfferedOnesKeepTheirBytes) {
    const std::string gnome = "cut\nfile:///home/ann/a%20b.txt";
    FileList files{{"/home/ann/a b.txt", "/tmp/#1"}, true};
    auto formats = with_file_list_forms({format(kGnomeFilesFormat, gnome)}, files);
    ASSERT_TRUE(find_format(formats, kGnomeFilesFormat));
    EXPECT_EQ(find_format(formats, kGnomeFilesFormat)->bytes, gnome);
    ASSERT_TRUE(find_format(formats, kUriListFormat));
    EXPECT_EQ(find_format(formats, kUriListFormat)->bytes, "file:///home/ann/a%20b.txt\r\nfile:///tmp/%231\r\n");
    ASSERT_TRUE(find_format(formats, kKdeCutFormat));
    // What is made reads back as the same files.
    const Formats list = {format(kUriListFormat, find_format(formats, kUriListFormat)->bytes)};
    auto again = files_from_formats(list);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->paths, files.paths);
    EXPECT_EQ(paths_text(files), "/home/ann/a b.txt\n/tmp/#1");
}

}  // namespace
}  // namespace fen
