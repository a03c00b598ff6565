// The desktop frame's pure parts: the shortcut grammar and which request paths the app's
// scheme serves.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "app/shell/accelerator.hpp"
#include "app/shell/app_scheme.hpp"

namespace fen {
namespace {

constexpr unsigned kShift = 1u << 0, kControl = 1u << 2, kAlt = 1u << 3, kSuper = 1u << 6;

TEST(Accelerator, ReadsModifierNamesAndOneKey) {
    struct Case {
        const char* text;
        Accelerator expected;
    };
    const Case cases[] = {
        {"Ctrl+Alt+V", {GDK_KEY_v, kControl | kAlt}},
        {"Ctrl+Shift+V", {GDK_KEY_v, kControl | kShift}},
        {"Ctrl+`", {GDK_KEY_grave, kControl}},
        {"Alt+V", {GDK_KEY_v, kAlt}},
        {"control+alt+v", {GDK_KEY_v, kControl | kAlt}},
        {"Super+Space", {GDK_KEY_space, kSuper}},
        {"CmdOrCtrl+F12", {GDK_KEY_F12, kControl}},
        {"Ctrl++", {GDK_KEY_plus, kControl}},
        {"Alt+PageDown", {GDK_KEY_Page_Down, kAlt}},
        {"Shift+1", {GDK_KEY_1, kShift}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(Accelerator, RefusesWhatIsNotModifiersAndOneKey) {
    for (const char* text : {"", "Ctrl+", "Ctrl+Alt", "Hyper+V", "Ctrl+NoSuchKey", "V+Ctrl", "Ctrl+V+X"}) {
        EXPECT_FALSE(parse_accelerator(text)) << text;
    }
}

TEST(AppScheme, ServesOnlyPlainBundledFileNames) {
    EXPECT_EQ(bundled_resource_path("/index.html"), "/com/fennimar/app/ui/index.html");
    EXPECT_EQ(bundled_resource_path("/assets/index-1.js"), "/com/fennimar/app/ui/assets/index-1.js");
    for (const char* path : {"", "index.html", "/", "/../etc/passwd", "/assets/../index.html", "/./index.html",
                             "//index.html", "/assets/", "/%2e%2e/x", "/a\\b"}) {
        EXPECT_FALSE(bundled_resource_path(path)) << path;
    }
}

TEST(AppScheme, KnowsItsOwnOrigin) {
    EXPECT_TRUE(is_app_uri("fennimar://app/index.html?window=quick"));
    for (const char* uri : {"fennimar://other/index.html", "fennimar://app:1/index.html", "https://app/index.html",
                            "file:///etc/passwd", "fennimar://user@app/index.html", "about:blank"}) {
        EXPECT_FALSE(is_app_uri(uri)) << uri;
    }
}

}  // namespace
}  // namespace fen
