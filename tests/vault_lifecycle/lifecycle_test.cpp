// Turning the vault on, unlocking, locking and changing the passphrase.
#include "vault_lifecycle/vault_history.hpp"

namespace fen {
namespace {

using namespace fen::test;
namespace fs = std::filesystem;

TEST(VaultCommands, RefuseToRunInTheWrongState) {
    TestApp t(kNow);
    t.use_cheapest_vault_costs();
    EXPECT_EQ(error_of(unlock(t)), "Encryption isn't on");
    EXPECT_EQ(error_of(change(t, kPass, "another one")), "Encryption isn't on");
    EXPECT_EQ(error_of(disable(t)), "Encryption isn't on");
    // Locking is the exception among these commands: with no vault it succeeds and changes
    // nothing.
    EXPECT_TRUE(lock(t));
    EXPECT_EQ(state(t), "off");

    ASSERT_TRUE(enable(t));
    EXPECT_EQ(error_of(enable(t)), "Encryption is already on");
    ASSERT_TRUE(lock(t));
    EXPECT_EQ(state(t), "locked");
    // The refusal must hold in the locked state too, where the clips are already sealed under a
    // key that a second run would replace.
    EXPECT_EQ(error_of(enable(t)), "Encryption is already on");
    EXPECT_EQ(state(t), "locked");
}

TEST(VaultEnable, CountsThePassphraseInCharactersAndChangesNothingWhenShort) {
    TestApp t(kNow);
    t.use_cheapest_vault_costs();
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    auto before = clips(t);
    // "sevenle" is seven characters. The next try is seven accented letters, which are fourteen
    // bytes and would pass if bytes were counted.
    EXPECT_EQ(error_of(enable(t, "sevenle")), "The passphrase needs at least 8 characters");
    EXPECT_EQ(error_of(enable(t, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9")),
              "The passphrase needs at least 8 characters");
    EXPECT_EQ(clips(t), before);
    EXPECT_EQ(state(t), "off");

    // Eight accented letters are sixteen bytes but eight characters.
    EXPECT_TRUE(enable(t, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"));
    EXPECT_EQ(state(t), "unlocked");
}

TEST(VaultEnable, SealsEveryClipSnippetAndPictureUnderAKeyThatCaptureUses) {
    TestApp t(kNow);
    t.use_cheapest_vault_costs();
    fill_history(t);
    auto plain_clips = clips(t);
    auto plain_files = image_files(t);
    // Makes sure the word is in the index beforehand; otherwise the zero hits after enabling would
    // prove nothing.
    ASSERT_EQ(fts_hits(t, "hello"), 2);

    ASSERT_TRUE(enable(t));
    EXPECT_EQ(state(t), "unlocked");
    expect_all_sealed(t);
    EXPECT_EQ(fts_hits(t, "hello"), 0);
    EXPECT_EQ(fts_hits(t, "words"), 0);
    auto rec = record(t);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->m_cost, 8u);
    EXPECT_EQ(rec->t_cost, 1u);

    // Each row opens to what it held, its hash is the keyed form of the old one, and each
    // picture file has exactly its sealed twin, which opens to the same PNG.
    auto sealed = clips(t);
    auto sealed_snippets = snippets(t);
    ASSERT_EQ(sealed.size(), plain_clips.size());
    t.with_store([&](Store& s) {
        for (size_t i = 0; i < sealed.size(); ++i) {
            auto content = open_sealed(s.key.key(), *sealed[i].cipher);
            ASSERT_TRUE(content);
            // A row without text, such as a picture, is sealed with an empty text, hence the
            // value_or.
            EXPECT_EQ(content->text, plain_clips[i].text.value_or(""));
            EXPECT_EQ(content->preview, plain_clips[i].preview);
            // The key is applied to the old hash and not to the content again. For "hello" the new
            // value is keyed_hash(key, "t:" + the SHA-256 hex of "hello").
            EXPECT_EQ(sealed[i].hash, keyed_hash(s.key.key(), plain_clips[i].hash));
            EXPECT_EQ(sealed[i].image, plain_clips[i].image);
        }
        for (const auto& snippet : sealed_snippets) {
            auto body = unseal(s.key.key(), *snippet.cipher);
            ASSERT_TRUE(body);
            // The snippet with an empty body must have a cipher as well, one that opens to
            // nothing.
            EXPECT_EQ(std::string(body->begin(), body->end()), snippet.id == 1 ? "Dear {date}, hello" : "");
        }
    });
    auto files = image_files(t);
    // Equal counts, together with a sealed twin for each old name below, leave no room for a plain
    // file that stayed behind.
    EXPECT_EQ(files.size(), plain_files.size());
    for (const auto& [name, png] : plain_files) {
        EXPECT_TRUE(files.count(name + ".enc")) << name;
        // Cutting at the first dot brings "x.png" and "x.thumb.png" both to "x", the base name
        // that read_picture takes along with a size.
        std::string base = name.substr(0, name.find('.'));
        auto size = name.ends_with(".thumb.png") ? PictureSize::Thumbnail : PictureSize::Full;
        auto opened = read_picture(t, base, size);
        ASSERT_TRUE(opened) << opened.error().text;
        EXPECT_EQ(*opened, png) << name;
    }

    // A capture of old content under the key finds the old row.
    t.clock.fix(kNow + 100);
    // Capture now computes keyed hashes, so finding the old row depends on enabling having
    // converted the stored ones in the same way.
    EXPECT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Refreshed);
    EXPECT_EQ(capture_picture(*t.app, make_picture(40, 30, 2), std::nullopt), Outcome::Refreshed);
}

// Leaves out use_cheapest_vault_costs on purpose, so the record must show the store's own defaults
// and the unlock has to work with them.
TEST(VaultEnable, AtTheDefaultCostsWritesThemIntoTheRecordAndUnlocksAgain) {
    TestApp t(kNow);
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    ASSERT_TRUE(enable(t));
    auto rec = record(t);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->m_cost, 19456u);
    EXPECT_EQ(rec->t_cost, 2u);
    ASSERT_TRUE(lock(t));
    ASSERT_TRUE(unlock(t));
    EXPECT_EQ(state(t), "unlocked");
    t.with_store([](Store& s) {
        auto stmt = s.db.prepare("SELECT cipher FROM clips");
        ASSERT_TRUE(*stmt->step());
        // The clip was sealed before the lock, so opening it shows that unlocking brought back the
        // same data key and not just some key.
        auto content = open_sealed(s.key.key(), stmt->blob(0));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->text, "hello");
    });
}

TEST(VaultUnlock, WrongPassphraseKeepsTheSlotAsItWas) {
    TestApp t(kNow);
    t.use_cheapest_vault_costs();
    ASSERT_TRUE(enable(t));
    // Unlocking an unlocked vault with the right passphrase changes nothing.
    EXPECT_TRUE(unlock(t));
    EXPECT_EQ(state(t), "unlocked");
    // A wrong guess against an open vault is reported as an error, but the key already held must
    // stay.
    EXPECT_EQ(error_of(unlock(t, "not the passphrase")), "That passphrase isn't right");
    EXPECT_EQ(state(t), "unlocked");
    ASSERT_TRUE(lock(t));
    // No length check when unlocking: a short wrong guess is simply wrong.
    EXPECT_EQ(error_of(unlock(t, "x")), "That passphrase isn't right");
    EXPECT_EQ(state(t), "locked");
    EXPECT_TRUE(unlock(t));
    EXPECT_EQ(state(t), "unlocked");
}

TEST(VaultChange, RewrapsTheSameKeyWithANewSaltAndTheStoreCostsAndUnlocks) {
    TestApp t(kNow);
    t.use_cheapest_vault_costs();
    ASSERT_EQ(capture_text(*t.app, "hello", std::nullopt), Outcome::Stored);
    ASSERT_TRUE(enable(t));
    auto old_record = *record(t);
    ASSERT_TRUE(lock(t));

    // Both passphrases are bad here. The error names the old one, so that is checked before the
    // length of the new one.
    EXPECT_EQ(error_of(change(t, "wrong passphrase", "ab")), "That passphrase isn't right");
    EXPECT_EQ(error_of(change(t, kPass, "ab")), "The passphrase needs at least 8 characters");
    EXPECT_EQ(record(t), old_record);
    EXPECT_EQ(state(t), "locked");

    // Raises the cost from the 8 in the old record to 16, to show that a change takes its costs
    // from the store and not from the record it replaces.
    t.with_store([](Store& s) { s.m_cost = 16; });
    ASSERT_TRUE(change(t, kPass, "a new passphrase"));
    EXPECT_EQ(state(t), "unlocked");
    auto new_record = *record(t);
    EXPECT_NE(new_record.salt, old_record.salt);
    EXPECT_EQ(new_record.m_cost, 16u);
    t.with_store([](Store& s) {
        auto stmt = s.db.prepare("SELECT cipher FROM clips");
        ASSERT_TRUE(*stmt->step());
        // The clip was sealed before the change and must open with the key now in the slot.
        EXPECT_TRUE(open_sealed(s.key.key(), stmt->blob(0)));
    });
    ASSERT_TRUE(lock(t));
    EXPECT_EQ(error_of(unlock(t, kPass)), "That passphrase isn't right");
    EXPECT_TRUE(unlock(t, "a new passphrase"));
}

// Two ways a turned-on vault is left unfinished: a statement that fails late (after every
// picture was sealed) and a sealed file that cannot be written.
TEST(VaultEnable, AFailedRunLeavesEveryPictureReadableWithTheVaultOff) {
    // The first round fails on a statement, the second on a file write; both must end in the same
    // untouched state.
    for (bool trigger : {true, false}) {
        SCOPED_TRACE(trigger ? "statement fails" : "file write fails");
        TestApp t(kNow);
        t.use_cheapest_vault_costs();
        fill_history(t);
        auto names = picture_names(t);
        ASSERT_EQ(names.size(), 2u);
        std::string expected;
        if (trigger) {
            // A temporary trigger belongs to the connection that creates it, so it goes through
            // the test's own store. The text given to RAISE becomes the error that enable reports.
            exec(t, "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON snippets BEGIN SELECT RAISE(ABORT, 'no room'); END");
            expected = "no room";
        } else {
            // A folder where the second picture's sealed thumbnail should go.
            fs::create_directory(t.data_dir() / "images" / (names[1] + ".thumb.png.enc"));
            expected = "Is a directory";
        }
        // Taken once the obstacle is in place, so the comparisons below see only what the run did.
        // A sealed file it wrote and left behind would show up as an extra entry in image_files.
        auto before_clips = clips(t);
        auto before_snippets = snippets(t);
        auto before_files = image_files(t);

        auto result = enable(t);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().text.find(expected), std::string::npos) << result.error().text;
        EXPECT_EQ(state(t), "off");
        // The slot must be empty as well as the state off: with no vault record, content sealed
        // under a leftover key could not be opened after that key was gone.
        EXPECT_FALSE(t.with_store([](Store& s) { return s.key.full(); }));
        EXPECT_EQ(clips(t), before_clips);
        EXPECT_EQ(snippets(t), before_snippets);
        EXPECT_EQ(image_files(t), before_files);
        for (const auto& name : names) {
            for (auto size : {PictureSize::Full, PictureSize::Thumbnail}) {
                auto png = read_picture(t, name, size);
                ASSERT_TRUE(png) << png.error().text;
                EXPECT_EQ(*png, before_files[picture_file_name(name, size)]);
            }
        }
        // The same two hits as before any vault: the failed run must not have taken the plain
        // words out of the index.
        EXPECT_EQ(fts_hits(t, "hello"), 2);
    }
}

}  // namespace
}  // namespace fen
