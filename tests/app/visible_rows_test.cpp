// A clip's own characters cannot pass for the search's highlights or reorder its row: the rows,
// excerpts and tray entries show control and invisible formatting characters as marks, and the
// only U+0001/U+0002 in an excerpt are the ones around the words that matched. Searched through
// the full-text index (vault off) and in memory (vault unlocked).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "capture/capture.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

constexpr const char* kForged = "pay \u0001nothing\u0002 to the invoice\u202egnp.exe account";

TEST(VisibleRows, ForgedHighlightsAndOverridesShowAsMarks) {
    for (bool vault : {false, true}) {
        SCOPED_TRACE(vault ? "vault unlocked" : "vault off");
        DispatchApp t;
        t.use_cheapest_vault_costs();
        if (vault) t.ok("vault_enable", {{"passphrase", "correct horse"}});
        ASSERT_EQ(capture_text(*t.app, kForged, "editor"), Outcome::Stored);

        auto rows = t.ok("list_clips", {{"query", {{"text", "account"}}}});
        ASSERT_EQ(rows.size(), 1u);
        const std::string excerpt = rows[0]["snippet"];
        // One highlight, around the word searched for.
        EXPECT_EQ(std::count(excerpt.begin(), excerpt.end(), '\x01'), 1) << excerpt;
        EXPECT_EQ(std::count(excerpt.begin(), excerpt.end(), '\x02'), 1) << excerpt;
        EXPECT_NE(excerpt.find("\u0001account\u0002"), std::string::npos) << excerpt;
        EXPECT_NE(excerpt.find("\u2401nothing\u2402"), std::string::npos) << excerpt;
        EXPECT_NE(excerpt.find("invoice\u27e8U+202E\u27e9gnp.exe"), std::string::npos) << excerpt;

        const std::string preview = t.ok("list_clips", {{"query", nlohmann::json::object()}})[0]["preview"];
        EXPECT_EQ(preview, "pay \u2401nothing\u2402 to the invoice\u27e8U+202E\u27e9gnp.exe account");
        const std::string menu = tray_menu_json(build_tray_menu(*t.app)).dump();
        EXPECT_EQ(menu.find("\u202e"), std::string::npos);

        // The clip itself keeps its characters: what is copied back is what was copied.
        auto detail = t.ok("clip_detail", {{"id", rows[0]["id"]}, {"full", true}});
        EXPECT_EQ(detail["text"], kForged);
    }
}

}  // namespace
}  // namespace fen
