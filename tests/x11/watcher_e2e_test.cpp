// The watcher on the real clipboard, with xclip or an owner of our own as the other program.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/linux/x11_owner.hpp"
#include "store/png.hpp"
#include "x11_app.hpp"
#include "x11_support.hpp"

namespace fen {
namespace {

using namespace std::chrono_literals;
using testing::make_picture;
using testing::X11App;
using testing::xclip_copy;

// Ends with the line that reaches the size, so the text can be slightly longer than asked. The
// line numbers make a lost or repeated piece change the text.
std::string long_text(size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) text += "line " + std::to_string(line) + " of a long copy\n";
    return text;
}

TEST(WatcherOnX11, a_text_copied_elsewhere_is_stored_within_a_second) {
    X11App x;
    // Counts are compared with this one, so clips already in a fresh store don't matter.
    const int64_t before = x.clip_count();
    xclip_copy("copied in another program");
    EXPECT_EQ(x.next_outcome(1s), Outcome::Stored);
    EXPECT_EQ(x.clip_count(), before + 1);
    const auto row = x.newest();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text, "copied in another program");
    EXPECT_EQ(row->kind, "text");
}

TEST(WatcherOnX11, the_same_text_copied_again_is_not_refreshed) {
    X11App x;
    xclip_copy("said twice");
    ASSERT_EQ(x.next_outcome(), Outcome::Stored);
    const auto first = x.newest();
    ASSERT_TRUE(first);

    // A minute later by the app's clock, so a refresh would show as a changed used_at.
    x.clock.fix(first->used_at + 60'000);
    xclip_copy("said twice");  // a new owner with the same content
    // No outcome means the watcher saw the change but handed nothing to the capture pipeline.
    EXPECT_EQ(x.poll_after_change(), std::nullopt);
    const auto after = x.newest();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->id, first->id);
    EXPECT_EQ(after->used_at, first->used_at);
    EXPECT_EQ(x.scalar("SELECT count(*) FROM clips WHERE text = 'said twice'"), 1);
}

TEST(WatcherOnX11, texts_up_to_two_mebibytes_are_stored_whole_and_larger_ones_not_at_all) {
    X11App x;
    // Two mebibytes are 2,097,152 bytes: 1,500,000 lies below that, the 3,000,000 further down
    // above it.
    const std::string large = long_text(1'500'000);
    xclip_copy(large);
    ASSERT_EQ(x.next_outcome(), Outcome::Stored);
    const auto row = x.newest();
    ASSERT_TRUE(row && row->text);
    EXPECT_EQ(row->text->size(), large.size());
    // Compared inside EXPECT_TRUE, so a failure doesn't print megabytes of text.
    EXPECT_TRUE(*row->text == large);

    const int64_t before = x.clip_count();
    xclip_copy(long_text(3'000'000));
    // Unlike a repeated text, one that is too large yields an outcome, Skipped, but no row.
    EXPECT_EQ(x.next_outcome(), Outcome::Skipped);
    EXPECT_EQ(x.clip_count(), before);
}

TEST(WatcherOnX11, a_png_copied_elsewhere_becomes_a_picture_clip_of_its_size) {
    X11App x;
    const auto png = encode_png(make_picture(123, 45));
    ASSERT_TRUE(png);
    // Built from iterators because PNG data contains zero bytes, which would end a C string.
    xclip_copy(std::string(png->begin(), png->end()), "image/png");
    ASSERT_EQ(x.next_outcome(), Outcome::Stored);
    const auto row = x.newest();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->kind, "image");
    EXPECT_EQ(row->width, 123);
    EXPECT_EQ(row->height, 45);
}

TEST(WatcherOnX11, an_owner_with_the_password_manager_hint_is_never_recorded) {
    X11App x;
    auto owner = SelectionOwner::start();
    ASSERT_TRUE(owner);
    const auto png = encode_png(make_picture(8, 8));
    ASSERT_TRUE(png);
    auto secret = std::make_shared<const std::string>("correct horse battery staple");
    auto picture = std::make_shared<const std::string>(png->begin(), png->end());
    auto hint = std::make_shared<const std::string>("secret");
    // The hint must work wherever it stands in the list, before or after the content, and for
    // pictures as well as text under several target names.
    const std::vector<std::vector<Offer>> owners = {
        {{"UTF8_STRING", secret}, {"x-kde-passwordManagerHint", hint}},
        {{"x-kde-passwordManagerHint", hint}, {"STRING", secret}, {"text/plain;charset=utf-8", secret}},
        {{"image/png", picture}, {"x-kde-passwordManagerHint", hint}},
        {{"x-kde-passwordManagerHint", std::make_shared<const std::string>("")}, {"UTF8_STRING", secret}},
    };
    const int64_t before = x.clip_count();
    for (const auto& offers : owners) {
        SCOPED_TRACE(offers.front().target + " first of " + std::to_string(offers.size()));
        // Each offer replaces the one before and is polled by itself, so a failure points to one
        // list of targets.
        ASSERT_TRUE((*owner)->offer(offers));
        EXPECT_EQ(x.poll_after_change(), std::nullopt);
    }
    EXPECT_EQ(x.clip_count(), before);

    // The watcher was looking all along: the next ordinary copy is stored, and only it.
    xclip_copy("an ordinary copy");
    EXPECT_EQ(x.next_outcome(), Outcome::Stored);
    EXPECT_EQ(x.clip_count(), before + 1);
    // Looks for the secret and for pictures by content, which the count alone wouldn't tell apart
    // from the ordinary copy.
    EXPECT_EQ(x.scalar("SELECT count(*) FROM clips WHERE text LIKE '%horse%' OR kind = 'image'"), 0);
}

}  // namespace
}  // namespace fen
