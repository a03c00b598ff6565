// Requests from outside the program are read with a limit on their nesting, so that no request
// can end the program by the depth of its arguments, at any of its doors.
#include <gtest/gtest.h>

#include <string>

#include "app/json_input.hpp"
#include "support/bridge_session.hpp"
#include "support/temp_dir.hpp"

namespace fen {
namespace {

std::string nested(int depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The call that ended the program: 200 KB, a hundred thousand levels deep.
std::string deep_stats_arguments() { return "{\"unused\":" + nested(100000) + "}"; }

TEST(RequestJson, NestingUpToTheLimitIsReadAndDeeperIsRefused) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: read
    };
    const std::vector<Case> cases = {
        {"flat object", R"({"id":1,"cmd":"stats","args":{}})", ""},
        {"settings-like", R"({"settings":{"ctrlShiftVApps":["kitty"],"excluded":[{"a":[1]}]}})", ""},
        {"at the limit", nested(kMaxRequestDepth, "1"), ""},
        {"one past the limit", nested(kMaxRequestDepth + 1, "1"), kRequestTooDeep},
        {"objects past the limit",
         [] {
             std::string s;
             for (int i = 0; i <= kMaxRequestDepth; ++i) s += "{\"a\":";
             return s + "1" + std::string(kMaxRequestDepth + 1, '}');
         }(),
         kRequestTooDeep},
        {"a hundred thousand levels", deep_stats_arguments(), kRequestTooDeep},
        {"deep and unfinished", std::string(100000, '['), kRequestTooDeep},
        {"not JSON", "{\"cmd\":", kRequestNotJson},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = read_request_json(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(value) << value.error().text;
        } else {
            ASSERT_FALSE(value);
            EXPECT_EQ(value.error().text, c.error);
        }
    }
}

TEST(RequestJson, TheHeadlessBridgeRefusesADeepRequestAndGoesOn) {
    TempDir dir;
    Bridge bridge(dir.path() / "data");
    auto reply = bridge.call_raw(R"({"id":1,"cmd":"stats","args":)" + deep_stats_arguments() + "}");
    EXPECT_EQ(reply.value("error", ""), kRequestTooDeep) << reply.dump();
    EXPECT_TRUE(bridge.call("stats").contains("ok"));
}

}  // namespace
}  // namespace fen
