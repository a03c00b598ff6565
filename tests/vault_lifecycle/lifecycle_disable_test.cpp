// Turning the vault off: the round trip back to what plain captures make, and its failures.
#include "vault_lifecycle/vault_history.hpp"

namespace fen {
namespace {

using namespace fen::test;
namespace fs = std::filesystem;

// Rows equal column by column, and picture files equal byte by byte. A picture captured
// while the vault was on keeps the base name it got from its keyed hash, so only the names of
// pictures from before the vault must match.
void expect_same_history(TestApp& vaulted, TestApp& plain) {
    // Rows are matched by position, so both stores have to list their clips in the same order. The
    // lists are local copies, and changing a row here leaves the store alone.
    auto a = clips(vaulted), b = clips(plain);
    ASSERT_EQ(a.size(), b.size());
    size_t pictures = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].id);
        ASSERT_EQ(a[i].image.has_value(), b[i].image.has_value());
        if (!a[i].image) continue;
        ++pictures;
        for (auto size : {PictureSize::Full, PictureSize::Thumbnail}) {
            auto mine = read_file(vaulted.data_dir() / "images" / picture_file_name(*a[i].image, size));
            auto theirs = read_file(plain.data_dir() / "images" / picture_file_name(*b[i].image, size));
            ASSERT_TRUE(mine && theirs);
            EXPECT_EQ(*mine, *theirs);
        }
        // The caller dates content captured under the key kNow + 50 and later. The picture from
        // kNow + 51 therefore skips the name check.
        if (a[i].created_at < kNow + 50) {
            EXPECT_EQ(a[i].image, b[i].image);
        }
        // Takes over the plain name so that the comparison of whole rows below covers the other
        // columns. It has to come after the files were read, since they are found under the row's
        // own name.
        a[i].image = b[i].image;
    }
    EXPECT_EQ(a, b);
    // Two plain files per picture and nothing else.
    auto files = image_files(vaulted);
    EXPECT_EQ(files.size(), 2 * pictures);
    for (const auto& [name, bytes] : files) EXPECT_TRUE(name.ends_with(".png")) << name;
}

// A second data directory where the same content was captured without a vault: the
// reference for what turning the vault off must restore.
TEST(VaultRoundTrip, EnableLockUnlockChangeDisableRestoresWhatAFreshCaptureMakes) {
    TestApp vaulted(kNow), plain(kNow);
    vaulted.use_cheapest_vault_costs();
    fill_history(vaulted);
    fill_history(plain);
    // Counted before the vault is on; the two captures made under the key bring the locked listing
    // to listed + 2.
    int64_t listed = vaulted.scalar("SELECT count(*) FROM clips");

    ASSERT_TRUE(enable(vaulted));
    // Content captured under the key must come back too.
    for (TestApp* t : {&vaulted, &plain}) {
        // Both clocks are fixed to the same moments because the rows are later compared whole,
        // times included.
        t->clock.fix(kNow + 50);
        ASSERT_EQ(capture_text(*t->app, "captured while sealed", std::nullopt), Outcome::Stored);
        t->clock.fix(kNow + 51);
        ASSERT_EQ(capture_picture(*t->app, make_picture(500, 20, 3), std::nullopt), Outcome::Stored);
    }
    expect_all_sealed(vaulted);

    ASSERT_TRUE(lock(vaulted));
    EXPECT_EQ(state(vaulted), "locked");
    vaulted.with_store([&](Store& s) {
        auto stmt = s.db.prepare(std::string("SELECT ") + CLIP_COLUMNS + " FROM clips c");
        int rows = 0;
        while (*stmt->step()) {
            // A sealed row read without the key still comes back, marked as locked, rather than
            // failing or dropping out of the list.
            ClipRow row = open_clip_row(s, read_clip_row(*stmt, WithExcerpt::No));
            EXPECT_TRUE(row.locked) << row.id;
            ++rows;
        }
        EXPECT_EQ(rows, listed + 2);
    });
    ASSERT_TRUE(unlock(vaulted));
    // The second lock makes the passphrase change start from a locked vault, so the unlocked state
    // after it is the work of the change itself.
    ASSERT_TRUE(lock(vaulted));
    ASSERT_TRUE(change(vaulted, kPass, "the second passphrase"));
    EXPECT_EQ(state(vaulted), "unlocked");
    ASSERT_TRUE(disable(vaulted, "the second passphrase"));

    EXPECT_EQ(state(vaulted), "off");
    EXPECT_FALSE(record(vaulted));
    EXPECT_EQ(vaulted.scalar("SELECT count(*) FROM settings WHERE key = 'vault'"), 0);
    expect_same_history(vaulted, plain);
    EXPECT_EQ(snippets(vaulted), snippets(plain));
    for (const char* word : {"hello", "words", "example", "sealed", "tail"}) {
        EXPECT_EQ(fts_hits(vaulted, word), fts_hits(plain, word)) << word;
    }
    for (const auto& c : clips(vaulted)) {
        if (c.kind == "image") {
            EXPECT_TRUE(c.hash.starts_with("i:"));
        } else {
            // An empty KeySlot gives the hash without a key, the form a text has while the vault
            // is off. A row that kept its keyed hash would fail here.
            EXPECT_EQ(c.hash, clip_hash('t', *c.text, KeySlot{}));
        }
    }
    // The same content again finds its restored row.
    vaulted.clock.fix(kNow + 200);
    // Refreshed instead of Stored shows that the restored hashes are those a capture without a key
    // computes.
    EXPECT_EQ(capture_text(*vaulted.app, "hello", std::nullopt), Outcome::Refreshed);
    EXPECT_EQ(capture_picture(*vaulted.app, make_picture(300, 200, 1), std::nullopt), Outcome::Refreshed);
}

// ClipCipher, FullPicture and SnippetCipher flip one bit, so the blob no longer opens. The other
// three seal wrong content with the real key: the blob opens, and the failure comes only when its
// content is read as JSON, PNG or UTF-8.
enum class Damage { ClipCipher, ClipNotJson, FullPicture, PictureNotPng, SnippetCipher, SnippetNotUtf8 };

// Call it while the vault is unlocked, as it takes the key from the store's slot. It hits the
// newest clip, the given picture or snippet 2 and leaves the other items intact, so a run can get
// part of the way before it fails.
void damage(TestApp& t, Damage what, const std::string& second_picture) {
    auto flip_file = [&](const std::string& name) {
        fs::path path = t.data_dir() / "images" / name;
        auto bytes = *read_file(path);
        bytes[bytes.size() / 2] ^= 0x40;
        ASSERT_TRUE(write_file_atomically(path, bytes));
    };
    t.with_store([&](Store& s) {
        auto key = s.key.key();
        auto set_blob = [&](const char* sql, const std::vector<uint8_t>& blob) {
            auto stmt = s.db.prepare(sql);
            stmt->bind_blob(1, blob);
            ASSERT_TRUE(stmt->run());
        };
        switch (what) {
            case Damage::ClipCipher: {
                auto stmt = s.db.prepare("SELECT cipher FROM clips ORDER BY id DESC LIMIT 1");
                ASSERT_TRUE(*stmt->step());
                auto blob = stmt->blob(0);
                blob[30] ^= 1;
                set_blob("UPDATE clips SET cipher = ?1 WHERE id = (SELECT max(id) FROM clips)", blob);
                break;
            }
            case Damage::ClipNotJson:
                set_blob("UPDATE clips SET cipher = ?1 WHERE id = (SELECT max(id) FROM clips)",
                         seal(key, std::string_view("not a record")));
                break;
            case Damage::FullPicture: flip_file(second_picture + ".png.enc"); break;
            case Damage::PictureNotPng:
                ASSERT_TRUE(write_file_atomically(t.data_dir() / "images" / (second_picture + ".png.enc"),
                                                  seal(key, std::string_view("GIF89a, not a PNG"))));
                break;
            case Damage::SnippetCipher: {
                auto stmt = s.db.prepare("SELECT cipher FROM snippets WHERE id = 2");
                ASSERT_TRUE(*stmt->step());
                auto blob = stmt->blob(0);
                blob.back() ^= 1;
                set_blob("UPDATE snippets SET cipher = ?1 WHERE id = 2", blob);
                break;
            }
            case Damage::SnippetNotUtf8:
                // C3 starts a two-byte UTF-8 sequence and nothing follows it, so the text is
                // ill-formed although the blob opens.
                set_blob("UPDATE snippets SET cipher = ?1 WHERE id = 2", seal(key, std::string_view("caf\xC3")));
                break;
        }
    });
}

TEST(VaultDisable, AnyItemThatDoesNotOpenFailsTheWholeRunAndChangesNothing) {
    // These are the same bytes that Damage::PictureNotPng seals. Decoding them here yields the
    // decoder's own message, which the case below expects without spelling it out.
    auto png_error = decode_png(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', ',', ' ', 'n', 'o', 't', ' ', 'a',
                                                     ' ', 'P', 'N', 'G'});
    ASSERT_FALSE(png_error);
    struct Case {
        Damage what;
        bool locked_before;
        std::string error_prefix;
    } cases[] = {
        {Damage::ClipCipher, true, "This item couldn't be decrypted"},
        {Damage::ClipNotJson, false, "[json.exception.parse_error"},
        {Damage::FullPicture, true, "This item couldn't be decrypted"},
        {Damage::PictureNotPng, false, png_error.error().text},
        {Damage::SnippetCipher, false, "This item couldn't be decrypted"},
        {Damage::SnippetNotUtf8, true, "The snippet's sealed text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        TestApp t(kNow);
        t.use_cheapest_vault_costs();
        fill_history(t);
        // Taken before the vault is on: the names tell which sealed files must exist later, and
        // the bytes are what the intact pictures must open to.
        auto plain_files = image_files(t);
        ASSERT_TRUE(enable(t));
        auto names = picture_names(t);
        ASSERT_EQ(names.size(), 2u);
        damage(t, c.what, names[1]);
        if (c.locked_before) {
            ASSERT_TRUE(lock(t));
        }
        // Taken after the damage and the optional lock, so the comparisons below show what the
        // failed run changed and not what the damage did.
        auto sealed_clips = clips(t);
        auto sealed_snippets = snippets(t);
        auto sealed_record = record(t);

        auto result = disable(t);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().text.starts_with(c.error_prefix)) << result.error().text;
        EXPECT_FALSE(result.error().text.empty());
        // A run that starts locked needs the key to open the items, yet a failure must not leave
        // the vault unlocked.
        EXPECT_EQ(state(t), c.locked_before ? "locked" : "unlocked");
        EXPECT_EQ(record(t), sealed_record);
        EXPECT_EQ(clips(t), sealed_clips);
        EXPECT_EQ(snippets(t), sealed_snippets);
        // The sealed files are all still there and open with the key; plain files written
        // before the failure may sit beside them.
        auto files = image_files(t);
        for (const auto& [name, png] : plain_files) EXPECT_TRUE(files.count(name + ".enc")) << name;
        if (c.locked_before) {
            ASSERT_TRUE(unlock(t));
        }
        // In the two picture cases the second full picture no longer holds its original, so only
        // the other four cases can compare each picture with its plain bytes.
        if (c.what != Damage::FullPicture && c.what != Damage::PictureNotPng) {
            for (const auto& name : names) {
                auto full = read_picture(t, name, PictureSize::Full);
                ASSERT_TRUE(full) << full.error().text;
                EXPECT_EQ(*full, plain_files[name + ".png"]);
            }
        }
    }
}
// Turning the vault off recomputes plain hashes, and rows that were distinct while sealed can then
// want the same one. The first such row keeps the hash, and a later one gets "#" and its id added:
// clip 3 has the hash of "twin", clip 4 the same hash with "#4".
TEST(VaultDisable, CollidingPlainHashesLeaveNoRowSealedAndLoseNoContent) {
    TestApp t(kNow);
    t.use_cheapest_vault_costs();
    t.clock.fix(kNow + 1);
    ASSERT_EQ(capture_picture(*t.app, make_picture(30, 20, 1), std::nullopt), Outcome::Stored);
    t.clock.fix(kNow + 2);
    ASSERT_EQ(capture_picture(*t.app, make_picture(20, 30, 2), std::nullopt), Outcome::Stored);
    t.clock.fix(kNow + 3);
    ASSERT_EQ(capture_text(*t.app, "twin", std::nullopt), Outcome::Stored);
    ASSERT_TRUE(enable(t));
    auto names = picture_names(t);
    ASSERT_EQ(names.size(), 2u);

    // Both full pictures gone: both rows hash as the empty text.
    for (const auto& name : names) fs::remove(t.data_dir() / "images" / (name + ".png.enc"));
    t.with_store([](Store& s) {
        // Writes rows straight into the table with a hash of the caller's choice. Capturing "twin"
        // twice would only refresh the first row, so the duplicates can't be made through
        // capture_text.
        auto insert = [&](std::optional<std::string> text, std::string preview, std::optional<std::vector<uint8_t>> cipher,
                          std::string hash) {
            auto stmt = s.db.prepare(
                "INSERT INTO clips(kind, text, preview, cipher, hash, created_at, used_at) VALUES ('text', ?1, ?2, ?3, "
                "?4, 1, 1)");
            stmt->bind(1, text).bind(2, preview).bind(4, hash);
            // Without a cipher the third parameter stays unbound, which SQLite stores as NULL: the
            // row counts as not sealed.
            if (cipher) stmt->bind_blob(3, *cipher);
            ASSERT_TRUE(stmt->run()) << s.db.error_text();
        };
        auto key = s.key.key();
        // The same content as "twin", sealed under another hash form (id 4).
        insert(std::nullopt, "", seal_content(key, "twin", "twin"), "v:another form");
        // Never sealed: with a keyed hash (id 5), and with its plain hash (id 6), which a
        // sealed copy of the same text (id 7) then collides with.
        insert("plain one", "plain one", std::nullopt, keyed_hash(key, "t:" + sha256_hex("plain one")));
        insert("plain two", "plain two", std::nullopt, "t:" + sha256_hex("plain two"));
        insert(std::nullopt, "", seal_content(key, "plain two", "plain two"), "v:third form");
    });

    ASSERT_TRUE(disable(t));
    EXPECT_EQ(state(t), "off");
    EXPECT_EQ(t.scalar("SELECT count(*) FROM clips WHERE cipher IS NOT NULL"), 0);
    // Two pictures, the captured text and the four inserted rows: none may be merged or dropped on
    // account of a collision.
    EXPECT_EQ(t.scalar("SELECT count(*) FROM clips"), 7);

    auto rows = clips(t);
    std::set<std::string> hashes;
    for (const auto& r : rows) hashes.insert(r.hash);
    EXPECT_EQ(hashes.size(), rows.size());
    auto twin = "t:" + sha256_hex("twin");
    auto two = "t:" + sha256_hex("plain two");
    // Listed in id order from 1 to 7, so each suffix can be checked against its position. The two
    // pictures without a full file keep their previews and share the empty text's hash, of which
    // the second gets "#2".
    struct Expect {
        std::optional<std::string> text;
        std::string preview;
        std::string hash;
    } expected[] = {
        {std::nullopt, "Picture 30\u00d720", kEmptyTextHash},
        {std::nullopt, "Picture 20\u00d730", std::string(kEmptyTextHash) + "#2"},
        {"twin", "twin", twin},
        {"twin", "twin", twin + "#4"},
        {"plain one", "plain one", "t:" + sha256_hex("plain one")},
        {"plain two", "plain two", two},
        {"plain two", "plain two", two + "#7"},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(rows[i].text, expected[i].text);
        EXPECT_EQ(rows[i].preview, expected[i].preview);
        EXPECT_EQ(rows[i].hash, expected[i].hash);
    }
    // The thumbnails were still there and are plain again; nothing sealed is left.
    for (const auto& name : names) {
        EXPECT_TRUE(read_picture(t, name, PictureSize::Thumbnail));
        EXPECT_FALSE(fs::exists(t.data_dir() / "images" / (name + ".thumb.png.enc")));
    }
    // Both twins are indexed again, ids 3 and 4; "plain" is found in ids 5, 6 and 7.
    EXPECT_EQ(fts_hits(t, "twin"), 2);
    EXPECT_EQ(fts_hits(t, "plain"), 3);
    // A new capture of the content lands on the row that kept the capture's own hash.
    t.clock.fix(kNow + 10);
    EXPECT_EQ(capture_text(*t.app, "twin", std::nullopt), Outcome::Refreshed);
    // Row 3 has the hash without a suffix, so it is the one whose time moves, not its twin in row
    // 4.
    EXPECT_EQ(t.scalar("SELECT used_at FROM clips WHERE id = 3"), kNow + 10);
}

}  // namespace
}  // namespace fen
