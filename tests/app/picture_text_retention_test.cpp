// Retention and clearing take the recognised texts with their pictures. Apart from the queue's
// tests: the retention header and the query header each name the length of a day.
#include <gtest/gtest.h>

#include <fstream>

#include "app/picture_text_queue.hpp"
#include "capture/picture_capture.hpp"
#include "capture/retention.hpp"
#include "support/dispatch_app.hpp"
#include "support/temp_dir.hpp"

namespace fen {
namespace {

struct WordsOfTheWidth : Recogniser {
    Result<std::string> recognise(const Picture& picture, const std::vector<std::string>&) override {
        return "words " + std::to_string(picture.width);
    }
};

TEST(PictureTextRemoval, RetentionAndClearingTakeTheTextsWithThePictures) {
    DispatchApp t;
    TempDir packs;
    std::ofstream(packs.path() / "eng.traineddata") << "model";
    WordsOfTheWidth recogniser;
    auto capture_and_read = [&](uint32_t width) {
        Picture p{width, 1, std::vector<uint8_t>(size_t{width} * 4, 90)};
        ASSERT_EQ(capture_picture(*t.app, p, std::nullopt), Outcome::Stored);
        ASSERT_EQ(recognise_next_picture(*t.app, recogniser, packs.path()), RecognitionStep::Read);
    };
    auto texts = [&] { return t.scalar("SELECT COUNT(*) FROM picture_text"); };

    capture_and_read(3);
    ASSERT_EQ(texts(), 1);
    // Past the 30 days kept.
    t.clock.fix(t.clock.now_ms() + 31 * kDayMs);
    EXPECT_EQ(retention_pass(*t.app), 1);
    EXPECT_EQ(texts(), 0);

    capture_and_read(4);
    ASSERT_EQ(texts(), 1);
    t.ok("clear_history", {{"everything", false}});
    EXPECT_EQ(texts(), 0);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM picture_text_fts WHERE picture_text_fts MATCH 'words'"), 0);
}

}  // namespace
}  // namespace fen
