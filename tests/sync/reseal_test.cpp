// Moving this computer's sync records to the key the folder settled on: every item and every
// device name sealed again under the new key, found by the new key's references, and the work
// picked up where it stopped when it is done a batch at a time.
#include <gtest/gtest.h>

#include "store/store.hpp"
#include "support/temp_dir.hpp"
#include "sync/sync_tables.hpp"

namespace fen {
namespace {

Key key_of(uint8_t fill) {
    Key key{};
    key.fill(fill);
    return key;
}

SyncItem item(int i) {
    SyncItem it;
    it.uid = "t:item" + std::to_string(i);
    it.state.set("pinned", Stamp{1000 + i, 0, "a"}, i % 2 == 0);
    it.local_id = i;
    it.local_hash = "hash" + std::to_string(i);
    return it;
}

TEST(Reseal, EveryItemAndDeviceNameMovesToTheNewKeyABatchAtATime) {
    TempDir dir;
    auto store = open_store(dir.path() / "data");
    ASSERT_TRUE(store);
    Db& db = (*store)->db;
    ASSERT_TRUE(create_sync_tables(db));
    const Key from = key_of(1), to = key_of(2);
    constexpr int kItems = 11;
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(save_item(db, from, item(i)));
    ASSERT_TRUE(save_device(db, from, KnownDevice{"0123456789abcdef", "desk", 5, 3}));

    // Four at a time: the items met again under their new references are passed by, and the
    // work ends, each item moved once.
    std::string after;
    int batches = 0;
    do {
        ASSERT_TRUE(reseal_items(db, from, to, after, 4));
        ASSERT_LT(++batches, 20);
    } while (!after.empty());
    EXPECT_GE(batches, 3);
    // A second round finds nothing left to move and changes nothing.
    do ASSERT_TRUE(reseal_items(db, from, to, after, 4)); while (!after.empty());
    for (int i = 0; i < kItems; ++i) {
        auto found = load_item(db, to, item(i).uid);
        ASSERT_TRUE(found);
        ASSERT_TRUE(found->has_value()) << i;
        EXPECT_EQ((*found)->state.value("pinned"), i % 2 == 0);
        EXPECT_EQ((*found)->local_id, i);
        auto by_local = load_item_by_local(db, to, ItemType::Clip, i);
        ASSERT_TRUE(by_local && by_local->has_value());
        auto old = load_item(db, from, item(i).uid);
        EXPECT_TRUE(old && !old->has_value());
    }
    // Twice is as once: a name already under the new key stays readable.
    for (int round = 0; round < 2; ++round) ASSERT_TRUE(reseal_devices(db, from, to));
    auto devices = load_devices(db, to);
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 1u);
    EXPECT_EQ((*devices)[0].name, "desk");
}

}  // namespace
}  // namespace fen
