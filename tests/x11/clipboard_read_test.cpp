/*
 * Runs X11Clipboard against live owners on an X server: xclip, a helper program, and hand-written
 * Xlib clients that stall, trickle or vanish. Tests mostly put new content up through the
 * fixture's change(), which gives the clipboard up to 30 s to hear of it, and then compare what
 * the read calls return. Reads that find nothing usable are expected to give nullopt. Owners that
 * misbehave keep their own connection to the server, so the clipboard under test meets them as it
 * would meet a foreign program.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/linux/x11_clipboard.hpp"
#include "store/png.hpp"
#include "support/temp_dir.hpp"
#include "x11_support.hpp"

namespace fen {
namespace {

using namespace std::chrono_literals;
using testing::ClipboardHelper;
using testing::make_picture;
using testing::run_program;
using testing::xclip_copy;

class ClipboardRead : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = X11Clipboard::open();
        ASSERT_TRUE(opened) << opened.error().text;
        clipboard = std::move(*opened);
        clipboard->sequence_number();
    }

    // Lets the clipboard hear of the change that `change` makes before the test looks.
    template <class F>
    void change(F&& change) {
        clipboard->sequence_number();
        // The name means the parameter here, which hides the method, so this is no recursion.
        change();
        // A change that is never heard of does not fail here: it costs the full 30 s and then
        // shows up in the checks that follow.
        clipboard->wait_for_change(30s);
    }

    // Filled by SetUp. If opening fails, the fatal assertion there keeps the test body from
    // running, so tests use it without a null check.
    std::unique_ptr<X11Clipboard> clipboard;
};

// A BMP file (bottom-up, 24-bit) of an opaque picture.
std::string bmp_file(const Picture& picture) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of colour, and (15 +
    // 3) / 4 * 4 = 16.
    const uint32_t row = (picture.width * 3 + 3) / 4 * 4;
    const uint32_t pixels = row * picture.height;
    std::string out;
    // Both helpers write the low byte first whatever the machine's own byte order, and u32 sends
    // its low half before its high half.
    auto u16 = [&](uint32_t v) { out.push_back(char(v & 0xFF)), out.push_back(char(v >> 8 & 0xFF)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    out += "BM";
    // Whole file size, a reserved zero, and the offset of the pixels behind both headers. A 5 x 3
    // picture has 16 * 3 = 48 pixel bytes, so the size is 102 and the offset 54.
    u32(14 + 40 + pixels), u32(0), u32(14 + 40);
    // The height is written as a positive number, which is what marks the rows as bottom-up and
    // has to agree with the loop below.
    u32(40), u32(picture.width), u32(picture.height), u16(1), u16(24), u32(0), u32(pixels), u32(2835), u32(2835),
        u32(0), u32(0);
    // The test comes before the decrement, so y runs from height - 1 down to 0. A condition of y
    // >= 0 would hold forever for an unsigned value.
    for (uint32_t y = picture.height; y-- > 0;) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(size_t{y} * picture.width + x) * 4];
            // Stored as blue, green, red. The alpha byte is dropped, so only an opaque picture can
            // compare equal after it is read back.
            out.push_back(char(p[2])), out.push_back(char(p[1])), out.push_back(char(p[0]));
        }
        out.append(row - picture.width * 3, '\0');
    }
    return out;
}

TEST_F(ClipboardRead, a_copy_elsewhere_moves_the_sequence_number_and_ends_the_wait) {
    // Taken before the thread starts, so the copy cannot already be counted in it.
    const uint64_t before = clipboard->sequence_number();
    std::thread copier([] {
        // The delay gives the main thread time to enter the wait, so that the copy has to end a
        // wait under way.
        std::this_thread::sleep_for(100ms);
        xclip_copy("first");
    });
    // Far more than the copy needs, so that a wait shorter than this can only have ended early and
    // not by running out.
    const auto timeout = 60s;
    const auto start = std::chrono::steady_clock::now();
    clipboard->wait_for_change(timeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joined before the checks, since destroying a thread that is still joinable would end the
    // whole test program.
    copier.join();
    EXPECT_LT(waited, timeout) << "the wait did not end at the new owner";
    EXPECT_NE(clipboard->sequence_number(), before);
    EXPECT_EQ(clipboard->read_text(), "first");
}

TEST_F(ClipboardRead, without_a_change_the_wait_takes_its_whole_timeout) {
    const uint64_t before = clipboard->sequence_number();
    const auto start = std::chrono::steady_clock::now();
    clipboard->wait_for_change(300ms);
    // A shorter time would mean that the wait was woken although nobody had touched the clipboard.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(clipboard->sequence_number(), before);
}

TEST_F(ClipboardRead, text_is_read_from_each_text_target) {
    struct Case {
        const char* target;
        std::string bytes;
        std::string text;
    };
    // The third case is Latin-1 and must come back as UTF-8. In the fourth, the lone byte 0xff is
    // not valid UTF-8 and turns into U+FFFD, the bytes EF BF BD; the literal is split so that the
    // b is not taken as part of the hex escape. The last has 3 + 1 + 4 = 8 bytes, and the text
    // ends at its zero byte.
    const Case cases[] = {
        {"UTF8_STRING", "grüße ✓\nline two", "grüße ✓\nline two"},
        {"text/plain;charset=utf-8", "naïve", "naïve"},
        {"STRING", "caf\xe9 \xbd", "café ½"},
        {"UTF8_STRING", "a\xff" "b", "a\xEF\xBF\xBD" "b"},
        {"UTF8_STRING", std::string("end\0junk", 8), "end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + (" " + c.text));
        change([&] { xclip_copy(c.bytes, c.target); });
        EXPECT_EQ(clipboard->read_text(), c.text);
        EXPECT_EQ(clipboard->read_picture(), std::nullopt);
    }
}

TEST_F(ClipboardRead, a_large_text_arrives_whole_in_pieces) {
    std::string text;
    // Every line carries its own number, so a piece that is lost, doubled or out of order changes
    // the text and not just its length.
    for (int line = 0; text.size() < 1'500'000; ++line) text += "line " + std::to_string(line) + " of a long text\n";
    change([&] { xclip_copy(text); });
    EXPECT_EQ(clipboard->read_text(), text);
    // Asks for the raw target, because read_text() does not tell whether the bytes came in one go
    // or in pieces.
    auto raw = clipboard->read_target("UTF8_STRING");
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->incremental);
    EXPECT_EQ(raw->bytes.size(), text.size());
}

// A clipboard owner that answers a request for text with an incremental transfer and then sends
// one byte every 0.9 s, below any wait for a single piece, for 20 s, also after it has lost the
// clipboard.
class TricklingOwner {
public:
    TricklingOwner() : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
        // Makes the server deal with the new ownership before the constructor returns, so change()
        // has something to wait for. From the next line until the destructor's join, only the
        // serving thread uses the display.
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~TricklingOwner() {
        // The order matters: the thread must have seen the flag and ended before the connection it
        // works on is closed.
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    // True once a request for text has come in, which tells the test that a transfer is under way.
    bool asked() const { return asked_; }

private:
    void serve() {
        const Atom targets = XInternAtom(display_, "TARGETS", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        const Atom incr = XInternAtom(display_, "INCR", False);
        // The window and property of each transfer begun. None is ever finished with the empty
        // piece that would end it.
        std::vector<std::pair<Window, Atom>> transfers;
        const auto started = std::chrono::steady_clock::now();
        auto next_piece = started;
        while (!stop_) {
            // The pieces simply stop after 20 s, still without an end marker, so a reader waiting
            // for one would have to give up by itself.
            if (std::chrono::steady_clock::now() - started > 20s) transfers.clear();
            // XNextEvent blocks on an empty queue, which would hold up both the pieces and the
            // stop flag, so it is called only while events are pending.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                // This also skips the notice that the clipboard was lost, which is why old
                // transfers go on after another program has copied.
                if (event.type != SelectionRequest) continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply{SelectionNotify, 0, True, display_, request.requestor, request.selection,
                                      request.target, request.property, request.time};
                if (request.target == targets) {
                    Atom offered[] = {targets, utf8};
                    // Xlib takes 32-bit property data as an array of long, so atoms can be passed
                    // as they are, even where a long has 64 bits.
                    XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(offered), 2);
                } else if (request.target == utf8) {
                    // Announces far more than is ever sent: at a byte every 0.9 s, 20 s bring
                    // little more than 20 bytes.
                    long size = 100000;
                    XChangeProperty(display_, request.requestor, request.property, incr, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(&size), 1);
                    transfers.emplace_back(request.requestor, request.property);
                    asked_ = true;
                } else {
                    // A reply without a property is the refusal, and it spares the requestor a
                    // wait for an answer.
                    reply.property = None;
                }
                // Sent after the property is written, since the requestor looks at the property as
                // soon as this arrives.
                XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(display_);
            }
            if (std::chrono::steady_clock::now() >= next_piece) {
                for (const auto& [requestor, property] : transfers) {
                    // Goes by the clock alone and does not wait for the reader to take the
                    // previous piece away.
                    XChangeProperty(display_, requestor, property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>("x"), 1);
                }
                XFlush(display_);
                next_piece += 900ms;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    Display* display_;
    Window window_ = None;
    // Started in the constructor's body and not in its initialiser list, because the two flags
    // below are initialised after this member and serve() reads them.
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> asked_{false};
};

TEST_F(ClipboardRead, an_owner_that_trickles_its_text_is_given_up_and_holds_nothing_else_up) {
    // Optional so that it can be built inside change(). It lives to the end of the test and so is
    // still sending when the next copy is read.
    std::optional<TricklingOwner> owner;
    change([&] { owner.emplace(); });
    std::atomic<bool> reading{true};
    // Starts with a value, so that nullopt at the end can only come from the read itself. The
    // reader thread writes it and the test looks at it only after the join, so it needs no lock.
    std::optional<std::string> text = "not read";
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        text = clipboard->read_text();
        reading = false;
    });
    while (!owner->asked()) std::this_thread::sleep_for(10ms);
    // The transfer holds no lock that these need: they answer while it trickles on.
    clipboard->sequence_number();
    (void)clipboard->owner_program();
    clipboard->wait_for_change(10ms);
    // Shows that the three calls above came back during the transfer and not after it.
    EXPECT_TRUE(reading) << "the read had already ended";
    reader.join();
    // Given up as a whole, long before the owner would stop sending.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The few bytes that did arrive are dropped and not passed off as the text.
    EXPECT_EQ(text, std::nullopt);
    // The next copy is read, while the old owner still sends its pieces.
    change([&] { xclip_copy("the next copy"); });
    EXPECT_EQ(clipboard->read_text(), "the next copy");
}

// A text over the longest that is kept is not taken in whole: the read stops a byte past it,
// which is enough for the pipeline to leave it out as too long.
TEST_F(ClipboardRead, a_text_too_long_to_keep_is_read_only_a_byte_past_the_limit) {
    change([&] { xclip_copy(std::string(4 * kMaxClipboardTextBytes, 'x')); });
    auto over = clipboard->read_text();
    ASSERT_TRUE(over);
    EXPECT_EQ(over->size(), kMaxClipboardTextBytes + 1);
    // The other side of the limit: a text of exactly the longest length comes through whole.
    change([&] { xclip_copy(std::string(kMaxClipboardTextBytes, 'y')); });
    auto longest = clipboard->read_text();
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), kMaxClipboardTextBytes);
}

TEST_F(ClipboardRead, a_png_copied_elsewhere_is_decoded) {
    const Picture picture = make_picture(300, 200);
    const auto png = encode_png(picture);
    ASSERT_TRUE(png);
    change([&] { xclip_copy(std::string(png->begin(), png->end()), "image/png"); });
    // An owner that offers only a picture gives no text, not an empty one.
    EXPECT_EQ(clipboard->read_text(), std::nullopt);
    const auto read = clipboard->read_picture();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 300u);
    EXPECT_EQ(read->height, 200u);
    EXPECT_EQ(*read, picture);
}

TEST_F(ClipboardRead, a_bmp_is_read_when_no_png_is_offered) {
    Picture picture = make_picture(5, 3);
    // Every fourth byte, from index 3 on, is alpha. The BMP cannot carry it, so it is made opaque
    // here for the comparison to hold.
    for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    change([&] { xclip_copy(bmp_file(picture), "image/bmp"); });
    EXPECT_EQ(clipboard->read_picture(), picture);
}

TEST_F(ClipboardRead, a_png_that_does_not_decode_gives_no_picture) {
    change([&] { xclip_copy("not a png at all", "image/png"); });
    // Being offered under the right name is not enough; bytes that fail to decode count as no
    // picture.
    EXPECT_EQ(clipboard->read_picture(), std::nullopt);
}

TEST_F(ClipboardRead, formats_that_ask_monitors_to_look_away_are_seen) {
    auto other = SelectionOwner::start();
    ASSERT_TRUE(other);
    auto secret = std::make_shared<const std::string>("hunter2");
    struct Case {
        std::vector<std::string> extra;
        bool exclude, viewer_ignore, password_hint;
    };
    // The second case answers to two questions at once, exclusion and the password hint. The
    // marker formats carry the same bytes as the text, so what counts in these cases is that the
    // name is offered.
    const Case cases[] = {
        {{}, false, false, false},
        {{"x-kde-passwordManagerHint"}, true, false, true},
        {{"ExcludeClipboardContentFromMonitorProcessing"}, true, false, false},
        {{"Clipboard Viewer Ignore"}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.empty() ? "text only" : c.extra.front());
        std::vector<Offer> offers = {{"UTF8_STRING", secret}};
        for (const auto& name : c.extra) offers.push_back({name, secret});
        // The assertion leaves only the lambda when it fails, so the checks below still run for
        // that case.
        change([&] { ASSERT_TRUE((*other)->offer(offers)); });
        EXPECT_EQ(clipboard->offers_format(kExcludeFromMonitor), c.exclude);
        EXPECT_EQ(clipboard->offers_format(kViewerIgnore), c.viewer_ignore);
        EXPECT_EQ(clipboard->offers_format(kPasswordManagerHint), c.password_hint);
        // The markers do not stop the read itself; heeding them is left to the caller.
        EXPECT_EQ(clipboard->read_text(), "hunter2");
    }
}

TEST_F(ClipboardRead, an_owner_that_never_answers_is_asked_once_per_change) {
    auto silent = open_display();
    ASSERT_TRUE(silent);
    Display* d = silent->get();
    // This window takes the clipboard, but its events stay unread until they are counted below, so
    // no request is ever answered.
    const Window window = create_message_window(d);
    change([&] {
        XSetSelectionOwner(d, intern_atom(d, "CLIPBOARD"), window, CurrentTime);
        XSync(d, False);
    });

    // The first question runs into the silence. The three after it must give up without asking
    // again, or each would cost another wait.
    EXPECT_FALSE(clipboard->offers_format(kExcludeFromMonitor));
    EXPECT_EQ(clipboard->read_text(), std::nullopt);
    EXPECT_EQ(clipboard->read_picture(), std::nullopt);
    EXPECT_FALSE(clipboard->offers_format(kViewerIgnore));

    // After this round trip, all that the server had sent to this connection is in the local queue
    // and can be counted.
    XSync(d, False);
    int requests = 0;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        // Adds 1 for a request and 0 for any other event that reached the window.
        requests += event.type == SelectionRequest;
    }
    EXPECT_EQ(requests, 1);

    // The silence is held against that owner only: new content is asked for afresh.
    change([&] { xclip_copy("after the silence"); });
    EXPECT_EQ(clipboard->read_text(), "after the silence");
}

TEST_F(ClipboardRead, an_empty_clipboard_gives_nothing) {
    {
        auto gone = open_display();
        ASSERT_TRUE(gone);
        Display* d = gone->get();
        XSetSelectionOwner(d, intern_atom(d, "CLIPBOARD"), create_message_window(d), CurrentTime);
        XSync(d, False);
    }  // the owner's connection closes, and the clipboard is empty
    // The server handles the closed connection in its own time, so the reads must wait until the
    // owner is really gone.
    ASSERT_TRUE(testing::wait_until_no_owner());
    EXPECT_EQ(clipboard->read_text(), std::nullopt);
    EXPECT_EQ(clipboard->read_picture(), std::nullopt);
    EXPECT_EQ(clipboard->owner_program(), std::nullopt);
    EXPECT_FALSE(clipboard->offers_format(kExcludeFromMonitor));
}

TEST_F(ClipboardRead, the_owner_program_is_the_file_name_of_the_owning_process) {
    TempDir dir;
    {
        std::optional<ClipboardHelper> helper;
        // The helper is started inside change(), so its taking the clipboard is the change waited
        // for.
        change([&] { helper.emplace(dir.path(), "fen-owner-helper", "from the helper"); });
        ASSERT_TRUE(helper->ready());
        EXPECT_EQ(clipboard->owner_program(), "fen-owner-helper");
        EXPECT_EQ(clipboard->read_text(), "from the helper");
    }  // the helper exits and takes its content with it
    ASSERT_TRUE(testing::wait_until_no_owner());
    EXPECT_EQ(clipboard->owner_program(), std::nullopt);
    EXPECT_EQ(clipboard->read_text(), std::nullopt);
}

TEST_F(ClipboardRead, the_primary_selection_is_followed_apart_from_the_clipboard) {
    PrimarySelection* primary = clipboard->primary_selection();
    ASSERT_NE(primary, nullptr);
    // Gives the clipboard a text of its own, so that a mix-up of the two selections would show in
    // the later reads.
    change([] { xclip_copy("on the clipboard"); });
    const uint64_t clipboard_before = clipboard->sequence_number();
    const uint64_t before = primary->sequence_number();
    const auto moved = [&] {
        // Polls up to 1000 times with 10 ms between, so about 10 s at most, and leaves as soon as
        // the number moves.
        for (int i = 0; i < 1000 && primary->sequence_number() == before; ++i) std::this_thread::sleep_for(10ms);
        return primary->sequence_number() != before;
    };
    const auto selected = run_program({"xclip", "-selection", "primary", "-i"}, "selected words", false);
    ASSERT_EQ(selected.status, 0);
    ASSERT_TRUE(moved());
    EXPECT_EQ(primary->read_text(), "selected words");
    EXPECT_FALSE(primary->offers_format(kExcludeFromMonitor));
    // A new selection must not count as a copy: the clipboard's number stays where it was.
    EXPECT_EQ(clipboard->sequence_number(), clipboard_before);
    EXPECT_EQ(clipboard->read_text(), "on the clipboard");

    // Our own write for a Shift+Insert paste is a change too, and reads back.
    const uint64_t ours = primary->sequence_number();
    ASSERT_TRUE(clipboard->write_primary_text("put there by us"));
    for (int i = 0; i < 1000 && primary->sequence_number() == ours; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_NE(primary->sequence_number(), ours);
    EXPECT_EQ(primary->read_text(), "put there by us");
    EXPECT_EQ(clipboard->read_text(), "on the clipboard");
}

}  // namespace
}  // namespace fen
