/*
 * Checks the writing side of X11Clipboard from outside: a test writes text, extra formats or a
 * picture, has xclip ask for one target at a time, and compares the bytes that come back. The
 * content must be served while the test's own thread is held up waiting for xclip. Where the
 * writing object reads its own content back, wait_for_change() comes first, so that it has heard
 * of its write.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/linux/x11_clipboard.hpp"
#include "store/png.hpp"
#include "x11_support.hpp"

namespace fen {
namespace {

using namespace std::chrono_literals;
using testing::make_picture;
using testing::xclip_copy;
using testing::xclip_paste;

class ClipboardWrite : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = X11Clipboard::open();
        ASSERT_TRUE(opened) << opened.error().text;
        clipboard = std::move(*opened);
    }

    std::unique_ptr<X11Clipboard> clipboard;
};

// Stops at the first line that reaches the wanted number of bytes, so the result may run over by
// part of a line. The characters of several bytes would show a transfer that damages text where
// two pieces meet.
std::string long_text(size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) text += "Zeile " + std::to_string(line) + " – äöü\n";
    return text;
}

TEST_F(ClipboardWrite, a_written_text_is_pasted_elsewhere_exactly) {
    for (const std::string& text : {std::string("plain"), std::string("grüße ✓\n\ttabs and\r\nbreaks "),
                                    std::string(""), long_text(1'500'000)}) {
        // Only the first 20 bytes, to keep the long text out of the failure message.
        SCOPED_TRACE(text.substr(0, 20));
        ASSERT_TRUE(clipboard->write_text(text));
        // The empty text must come back as an empty string; nullopt, as for a target that is not
        // offered, would fail here.
        EXPECT_EQ(xclip_paste("UTF8_STRING"), text);
        EXPECT_EQ(xclip_paste("text/plain;charset=utf-8"), text);
    }
}

TEST_F(ClipboardWrite, a_written_text_offers_latin1_and_its_targets) {
    ASSERT_TRUE(clipboard->write_text("café ✓"));
    // Latin-1 has é as the single byte E9 but no check mark, which becomes a question mark.
    EXPECT_EQ(xclip_paste("STRING"), "caf\xe9 ?");
    const auto targets = xclip_paste("TARGETS");
    ASSERT_TRUE(targets);
    for (const char* name : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"})
        EXPECT_NE(targets->find(name), std::string::npos) << name;
    EXPECT_EQ(xclip_paste("image/png"), std::nullopt);
}

TEST_F(ClipboardWrite, a_written_text_offers_every_plain_name_and_its_kept_formats_as_they_are) {
    const std::string html = "<b>caf\xc3\xa9</b><table><tr><td>1</td></tr></table>";
    const std::string big(300 * 1024, 'x');  // more than one request holds: sent in pieces
    const std::vector<ClipFormat> formats = {{"text/html", html}, {"text/rtf", big}};
    ASSERT_TRUE(clipboard->write_text("café", formats));
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"})
        EXPECT_EQ(xclip_paste(name), "café") << name;
    EXPECT_EQ(xclip_paste("STRING"), "caf\xe9");
    EXPECT_EQ(xclip_paste("text/html"), html);
    EXPECT_EQ(xclip_paste("text/rtf"), big);
    // Read back as the watcher reads it: the kept formats in their order, byte for byte.
    auto reader = X11Clipboard::open();
    ASSERT_TRUE(reader);
    // Compares names, order and bytes in one go. The reader is a second X11Clipboard, so the
    // formats do not come from the writing object's own memory.
    EXPECT_EQ((*reader)->read_formats(), formats);
}

TEST_F(ClipboardWrite, a_written_picture_is_pasted_elsewhere_as_png) {
    const Picture picture = make_picture(640, 480);  // its PNG needs several pieces
    ASSERT_TRUE(clipboard->write_picture(picture));
    const auto png = xclip_paste("image/png");
    ASSERT_TRUE(png);
    // The pixels are what must survive, so the PNG is decoded and not compared byte by byte.
    const auto decoded = decode_png(std::span(reinterpret_cast<const uint8_t*>(png->data()), png->size()));
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(*decoded, picture);
    // A picture is offered without any text beside it.
    EXPECT_EQ(xclip_paste("UTF8_STRING"), std::nullopt);
}

TEST_F(ClipboardWrite, our_own_write_is_a_change_we_can_read_back) {
    const uint64_t before = clipboard->sequence_number();
    ASSERT_TRUE(clipboard->write_text("mine"));
    clipboard->wait_for_change(30s);
    EXPECT_NE(clipboard->sequence_number(), before);
    EXPECT_EQ(clipboard->read_text(), "mine");
    // The owner is this very process, so the name is that of the test program.
    EXPECT_EQ(clipboard->owner_program(), "test_x11");

    const Picture picture = make_picture(20, 10);
    ASSERT_TRUE(clipboard->write_picture(picture));
    clipboard->wait_for_change(30s);
    EXPECT_EQ(clipboard->read_picture(), picture);
    // The second write replaces the first as a whole: the text "mine" must not linger beside the
    // picture.
    EXPECT_EQ(clipboard->read_text(), std::nullopt);
}

TEST_F(ClipboardWrite, another_programs_copy_ends_our_ownership) {
    ASSERT_TRUE(clipboard->write_text("ours"));
    xclip_copy("theirs");
    EXPECT_EQ(xclip_paste(), "theirs");
    // Losing the clipboard to another program must not keep a later write from taking it back.
    ASSERT_TRUE(clipboard->write_text("ours again"));
    EXPECT_EQ(xclip_paste(), "ours again");
}

TEST_F(ClipboardWrite, writes_from_several_threads_leave_the_last_one_served) {
    std::vector<std::thread> writers;
    // The index is captured by value, since the loop changes it while the threads run.
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&, i] { EXPECT_TRUE(clipboard->write_text("writer " + std::to_string(i))); });
    for (auto& writer : writers) writer.join();
    const auto pasted = xclip_paste();
    ASSERT_TRUE(pasted);
    // Any of the four may come last, so only the shared beginning is certain. The single write
    // after it has one possible result.
    EXPECT_TRUE(pasted->starts_with("writer "));
    ASSERT_TRUE(clipboard->write_text("settled"));
    EXPECT_EQ(xclip_paste(), "settled");
}

}  // namespace
}  // namespace fen
