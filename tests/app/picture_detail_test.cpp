// A picture's detail comes at the size the view shows it: a very large picture, however small its
// PNG, is scaled down before it reaches the page, which would otherwise hold it decoded whole.
#include <gtest/gtest.h>

#include <string>

#include "base/base64.hpp"
#include "capture/picture_capture.hpp"
#include "store/png.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

Picture gradient(uint32_t width, uint32_t height) {
    Picture p{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = static_cast<uint8_t>(i / 4 % width);
        p.rgba[i + 1] = static_cast<uint8_t>(i / 4 / width);
        p.rgba[i + 3] = 255;
    }
    return p;
}

// The width and height of the PNG in the detail's data URL.
std::pair<uint32_t, uint32_t> size_of(const ojson& detail) {
    const std::string url = detail["image"];
    auto bytes = base64_decode(url.substr(url.find(',') + 1));
    EXPECT_TRUE(bytes);
    auto picture = decode_png(*bytes);
    EXPECT_TRUE(picture);
    return {picture->width, picture->height};
}

TEST(PictureDetail, ALargePictureComesAtTheSizeItIsShownAt) {
    DispatchApp t;
    ASSERT_EQ(capture_picture(*t.app, gradient(3000, 1000), std::nullopt), Outcome::Stored);
    t.clock.fix(t.clock.now_ms() + 1000);
    ASSERT_EQ(capture_picture(*t.app, gradient(300, 100), std::nullopt), Outcome::Stored);
    const auto rows = t.ok("list_clips", {{"query", nlohmann::json::object()}});
    const int64_t large = rows[1]["id"], small = rows[0]["id"];

    using Size = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(size_of(t.ok("clip_detail", {{"id", large}, {"full", true}, {"maxSide", 600}})), Size(600, 200));
    EXPECT_EQ(size_of(t.ok("clip_detail", {{"id", large}, {"full", true}})), Size(3000, 1000));
    EXPECT_EQ(size_of(t.ok("clip_detail", {{"id", large}, {"full", true}, {"maxSide", nullptr}})), Size(3000, 1000));
    // Smaller than the view: the stored file as it is.
    EXPECT_EQ(t.ok("clip_detail", {{"id", small}, {"full", true}, {"maxSide", 600}})["image"],
              t.ok("clip_detail", {{"id", small}, {"full", true}})["image"]);
    EXPECT_EQ(t.error("clip_detail", {{"id", large}, {"full", true}, {"maxSide", 0}}),
              "invalid args `maxSide` for command `clip_detail`: must be from 1 to 16384");
}

}  // namespace
}  // namespace fen
