// A clip's formats on their way to the other computers: which of them go, and the framing of a
// file of their own, which must read back whole or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/formats.hpp"

namespace fen {
namespace {

using Formats = std::vector<ClipFormat>;

TEST(SyncFormats, FramedFormatsReadBackAndDamagedOnesDoNot) {
    // Bytes of any kind, a line feed and digits inside included.
    const Formats formats{{"text/html", "<b>12\n34</b>\0\xff"}, {"text/rtf", "{\\rtf1 7\n}"}};
    const std::string framed = formats_bytes(formats);
    EXPECT_EQ(read_formats_bytes(framed), formats);
    EXPECT_EQ(read_formats_bytes(""), Formats{});
    for (const std::string& damaged : {framed.substr(0, framed.size() - 1), framed + "text/html\n5\nabc",
                                       std::string("text/html\n\n"), std::string("text/html\nx1\nabc"),
                                       std::string("\n3\nabc"), std::string("text/html 3 abc")}) {
        EXPECT_EQ(read_formats_bytes(damaged), std::nullopt) << damaged;
    }
}

TEST(SyncFormats, ListsOfCopiedFilesAndOversizedFormatsStayAndTheDigestTellsListsApart) {
    const Formats kept{{"text/html", "<b>x</b>"},
                       {"text/uri-list", "file:///home/ann/a.txt\r\n"},
                       {"x-special/gnome-copied-files", "copy\nfile:///home/ann/a.txt"},
                       {"application/x-kde-cutselection", "1"},
                       {"text/rtf", std::string(2097153, 'r')},
                       {"image/x-unknown", "?"}};
    EXPECT_EQ(travelling_formats(kept), (Formats{{"text/html", "<b>x</b>"}}));
    EXPECT_EQ(formats_digest(Formats{}), nullptr);
    // One format's bytes moved into another's are another list.
    EXPECT_NE(formats_digest(Formats{{"text/html", "ab"}, {"text/rtf", "c"}}),
              formats_digest(Formats{{"text/html", "a"}, {"text/rtf", "bc"}}));
}

}  // namespace
}  // namespace fen
