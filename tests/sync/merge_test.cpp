// The clock and the merge rules: whatever order two devices' changes come in, every device
// ends with the same state, and the later change wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sync/hlc.hpp"
#include "sync/item_state.hpp"
#include "sync/log_file.hpp"

namespace fen {
namespace {

using json = nlohmann::json;

// Covers three things: stamps ordered by wall, then count, then device; item states whose fields
// each carry a stamp and merge field by field; and log files, by their names and by their sealed
// content. at() writes stamps by hand, so the merge cases fix the order of changes without a
// running Hlc. apply_in_order() folds one-field states together, and the table test runs it over
// every order of each case's changes.
Stamp at(int64_t wall, int64_t count, const char* device) { return Stamp{wall, count, device}; }

TEST(Hlc, ReadingsOnlyGoForwardEvenWhenTheWallClockStepsBack) {
    Hlc clock("a");
    Stamp first = clock.tick(1000);
    Stamp same_ms = clock.tick(1000);
    // The wall clock has gone back, so the stamp keeps the highest wall reading and raises the
    // count: ticks at 1000, 1000 and 400 end at wall 1000, count 2.
    Stamp clock_back = clock.tick(400);
    EXPECT_LT(first, same_ms);
    EXPECT_LT(same_ms, clock_back);
    EXPECT_EQ(clock_back.wall, 1000);
    EXPECT_EQ(clock_back.count, 2);
}

TEST(Hlc, AChangeMadeAfterSeeingAnotherComesAfterItWhateverTheWallClocks) {
    Hlc ahead("a");
    Hlc behind("b");
    Stamp remote = ahead.tick(50000);
    // Without this the next tick would carry wall 1000 and sort before the remote 50000, and a
    // change made in answer to the remote one would lose to it.
    behind.observe(remote);
    Stamp local = behind.tick(1000);
    EXPECT_LT(remote, local);
}

TEST(Hlc, EqualReadingsOfTwoDevicesAreOrderedByDevice) {
    EXPECT_LT(at(5, 0, "a"), at(5, 0, "b"));
    // Equality has to include the device too; otherwise two devices' changes at one reading would
    // tie, and the winner would depend on which was merged first.
    EXPECT_NE(at(5, 0, "a"), at(5, 0, "b"));
}

TEST(Hlc, ReadingsReadBackAndBadOnesDoNot) {
    EXPECT_EQ(read_stamp(stamp_json(at(7, 3, "dev"))), at(7, 3, "dev"));
    for (const char* bad : {R"([1, 2])", R"([-1, 0, "a"])", R"(["1", 0, "a"])", R"({"wall": 1})", R"([1, 0, 3])"}) {
        EXPECT_FALSE(read_stamp(json::parse(bad))) << bad;
    }
}

// One change: a field set by a device at a reading.
struct Change {
    const char* field;
    Stamp stamp;
    // The cases give null for "deleted", where the stamp alone decides.
    json value;
};

// Each change is wrapped in a state of its own and goes through merge(), as another device's state
// would, so the result rests on comparing stamps and not on the order of set() calls.
ItemState apply_in_order(ItemType type, const std::vector<Change>& changes) {
    ItemState state{type, {}};
    for (const auto& c : changes) {
        ItemState one{type, {}};
        one.set(c.field, c.stamp, c.value);
        state.merge(one);
    }
    return state;
}

struct MergeCase {
    const char* name;
    ItemType type;
    std::vector<Change> changes;
    // Checked apart from the field's value: a deleted item still keeps and merges its other
    // fields, so a dead clip can show "pinned" as true.
    bool alive;
    const char* field;
    json value;
};

TEST(ItemState, EveryOrderOfTheSameChangesEndsTheSame) {
    // For a clip only "seen" outweighs a deletion: deleted at 2 and pinned at 3 stays gone, while
    // seen at 4 brings it back. For a folder a later "name" does the same.
    const std::vector<MergeCase> cases = {
        {"the later pin wins", ItemType::Clip,
         {{"seen", at(1, 0, "a"), 1}, {"pinned", at(2, 0, "a"), true}, {"pinned", at(3, 0, "b"), false}}, true,
         "pinned", false},
        {"a deletion wins over an older pin", ItemType::Clip,
         {{"seen", at(1, 0, "a"), 1}, {"pinned", at(2, 0, "a"), true}, {"deleted", at(3, 0, "b"), nullptr}}, false,
         "pinned", true},
        {"a deletion wins over a concurrent later pin", ItemType::Clip,
         {{"seen", at(1, 0, "a"), 1}, {"deleted", at(2, 0, "b"), nullptr}, {"pinned", at(3, 0, "a"), true}}, false,
         "pinned", true},
        {"copying again after the deletion brings it back", ItemType::Clip,
         {{"seen", at(1, 0, "a"), 1}, {"deleted", at(2, 0, "b"), nullptr}, {"seen", at(4, 0, "a"), 4}}, true, "seen",
         4},
        {"a tie on the wall clock goes to the later count", ItemType::Clip,
         {{"seen", at(1, 0, "a"), 1}, {"folder", at(2, 1, "a"), "f:x"}, {"folder", at(2, 0, "b"), "f:y"}}, true,
         "folder", "f:x"},
        {"a tie on the reading goes to the device", ItemType::Clip,
         {{"seen", at(1, 0, "a"), 1}, {"folder", at(2, 0, "a"), "f:x"}, {"folder", at(2, 0, "b"), "f:y"}}, true,
         "folder", "f:y"},
        {"a folder renamed after its deletion lives", ItemType::Folder,
         {{"name", at(1, 0, "a"), "Work"}, {"deleted", at(2, 0, "b"), nullptr}, {"name", at(3, 0, "a"), "Job"}}, true,
         "name", "Job"},
        {"a snippet deleted after its last edit is gone", ItemType::Snippet,
         {{"name", at(1, 0, "a"), "Sig"}, {"body", at(2, 0, "a"), "x"}, {"deleted", at(3, 0, "b"), nullptr}}, false,
         "body", "x"},
        {"a clip only pinned, never seen, does not live", ItemType::Clip, {{"pinned", at(1, 0, "a"), true}}, false,
         "pinned", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> order(c.changes.size());
        // Indexes are permuted because Change has no ordering. They must start ascending, since
        // next_permutation stops on returning to sorted order; three changes give six runs.
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The body runs before the first permutation, so the case with a single change is tested
        // as well.
        do {
            std::vector<Change> ordered;
            for (size_t i : order) ordered.push_back(c.changes[i]);
            ItemState state = apply_in_order(c.type, ordered);
            EXPECT_EQ(state.alive(), c.alive);
            EXPECT_EQ(state.value(c.field), c.value);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(ItemState, MergingTheSameStateAgainChangesNothing) {
    ItemState state = apply_in_order(ItemType::Clip, {{"seen", at(1, 0, "a"), 1}, {"pinned", at(2, 0, "a"), true}});
    ItemState copy = state;
    // merge() tells whether anything changed, and an equal stamp does not count as a change.
    EXPECT_FALSE(state.merge(copy));
    EXPECT_TRUE(state.merge(apply_in_order(ItemType::Clip, {{"pinned", at(3, 0, "b"), false}})));
}

TEST(ItemState, AStateReadsBackAndAMalformedOneDoesNot) {
    ItemState state =
        apply_in_order(ItemType::Folder, {{"name", at(1, 2, "a"), "Work"}, {"color", at(1, 3, "a"), "#73C2FF"}});
    auto back = read_state(state_json(state));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value("name"), "Work");
    EXPECT_EQ(back->stamp("color"), at(1, 3, "a"));
    // In turn: a type number that is not accepted, a field with a stamp but no value, no fields at
    // all, and an array in place of the object.
    for (const char* bad : {R"({"t": 7, "f": {}})", R"({"t": 0, "f": {"seen": [1, 0, "a"]}})", R"({"t": 0})", "[]"}) {
        EXPECT_FALSE(read_state(json::parse(bad))) << bad;
    }
}

TEST(LogFile, NamesReadBackAndOthersAreToldApart) {
    EXPECT_EQ(log_file_name({42, false}), "0000000042.fen");
    EXPECT_EQ(log_file_name({7, true}), "0000000007-snapshot.fen");
    auto snap = read_log_name("0000000007-snapshot.fen");
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->snapshot);
    EXPECT_EQ(snap->seq, 7);
    struct Other {
        const char* name;
        const char* reason;
    };
    // The conflict copy starts with ten digits and ends in ".fen", so the whole name has to match.
    // A leading dot does not settle the reason: the temporary file gets one, ".stignore" an empty
    // one.
    for (const Other& o : std::vector<Other>{
             {"0000000001.sync-conflict-20270103-101010-ABCDEFG.fen", "a conflict copy made by the sync program"},
             {".syncthing.0000000003.fen.tmp", "a file still being copied"},
             {"~syncthing~0000000003.fen.tmp", "a file still being copied"},
             {"0000000003.fen.tmp-Ab12Cd", "a file still being copied"},
             {"notes.txt", "not a file of Fennimar's"},
             {".stignore", ""},
         }) {
        EXPECT_FALSE(read_log_name(o.name)) << o.name;
        EXPECT_EQ(unknown_file_reason(o.name), o.reason) << o.name;
    }
}

TEST(LogFile, OpensWithItsKeyOnlyAndTellsWhyNot) {
    Key key{}, other{};
    key.fill(1);
    other.fill(2);
    LogContent content;
    content.device = "0123456789abcdef";
    content.seq = 3;
    content.items = json::array({{{"u", "t:x"}}});
    auto bytes = seal_log(key, content);
    auto opened = open_log(key, bytes);
    ASSERT_TRUE(opened.content);
    EXPECT_EQ(opened.content->seq, 3);
    EXPECT_EQ(opened.content->items, content.items);
    // A wrong key is reported the same way as altered bytes.
    EXPECT_EQ(open_log(other, bytes).problem, LogProblem::Damaged);
    auto cut = bytes;
    cut.resize(bytes.size() - 1);
    EXPECT_FALSE(open_log(key, cut).content);
    auto newer = bytes;
    // Byte 7 holds the format number. A higher one is reported as Newer even with the right key,
    // so the file is not mistaken for a damaged one.
    newer[7] = kLogFormat + 1;
    EXPECT_EQ(open_log(key, newer).problem, LogProblem::Newer);
    // These bytes begin like a ZIP archive; a foreign beginning is told apart from damage to a
    // real log.
    EXPECT_EQ(open_log(key, {'P', 'K', 3, 4, 5, 6, 7, 8, 9}).problem, LogProblem::NotOurs);
}

}  // namespace
}  // namespace fen
