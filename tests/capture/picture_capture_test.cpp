/*
 * Runs pictures through capture into a fresh test app, then checks the clips row, the files in the
 * images folder and what reading or deleting gives back. Without a vault key a picture becomes a
 * plain PNG and a thumbnail; with the key in the store's slot both files and the preview are
 * sealed and the hash is keyed. File names come from the capture time and the row's hash, so the
 * tests fix the clock to predict them. Order matters: the slot's state at capture decides the
 * form, and a deleted clip loses its files at the erasure that follows, not at the delete.
 */
#include <gtest/gtest.h>

#include <spng.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "capture/picture_capture.hpp"
#include "store/clip_delete.hpp"
#include "store/erasure.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/thumbnail.hpp"
#include "store/vault_state.hpp"
#include "support/test_app.hpp"
#include "support/vault_key.hpp"
#include "vault/hash.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"

namespace fen {
namespace {

namespace fs = std::filesystem;

// The fixed clock's start in milliseconds. It becomes the leading part of the picture file names
// and the created_at and used_at values, so the tests can predict all three.
constexpr int64_t kNow = 1'765'000'000'000;

// Smooth gradients with a seed in every channel, so that two seeds give different pixels
// and the thumbnail's averaging has something to average.
Picture gradient(uint32_t w, uint32_t h, uint8_t seed = 0) {
    Picture p{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* px = &p.rgba[(size_t{y} * w + x) * 4];
            px[0] = static_cast<uint8_t>(x + seed);
            px[1] = static_cast<uint8_t>(y * 3 + seed);
            px[2] = static_cast<uint8_t>((x ^ y) + seed);
            // Alpha stays between 128 and 255, so these pictures have translucent pixels, which a
            // PNG without an alpha channel could not give back.
            px[3] = static_cast<uint8_t>(128 + (x + y) % 128);
        }
    return p;
}

Key test_key() { return fixture::test_key(0x40); }

// A vault record and the data key in the slot, as an unlocked vault has them.
void unlock(TestApp& t, const Key& key) {
    t.with_store([&](Store& s) { fixture::unlock(s, key); });
}

// Starts from default Settings, not from the stored ones, so a call also undoes what an earlier
// call changed. The callback is a plain function pointer, so a lambda passed here cannot capture.
void write_settings_with(TestApp& t, void (*change)(Settings&)) {
    t.with_store([&](Store& s) {
        Settings settings;
        change(settings);
        ASSERT_TRUE(write_settings(s.db, settings));
    });
}

// One clips row with its columns in the order of the SELECT in read_row, which fills it by
// position. Columns that may be NULL are optional, which keeps NULL apart from an empty value: a
// sealed picture has a NULL text but an empty preview.
struct PictureRow {
    std::string kind;
    std::optional<std::string> text;
    std::string preview;
    std::optional<std::vector<uint8_t>> cipher;
    std::string image;
    int64_t width, height, bytes, lines, uses, pinned, sensitive;
    std::optional<int64_t> folder_id;
    std::string hash;
    int64_t created_at, used_at;
    std::optional<std::string> source;
};

PictureRow read_row(TestApp& t, int64_t id) {
    return t.with_store([&](Store& s) {
        auto stmt = s.db.prepare(
            "SELECT kind, text, preview, cipher, image, width, height, bytes, lines, uses, pinned, sensitive, "
            "folder_id, hash, created_at, used_at, source FROM clips WHERE id = ?1");
        EXPECT_TRUE(stmt) << stmt.error().text;
        // Parameters count from 1 and result columns from 0, so index 4 below is image, the fifth
        // name in the SELECT.
        stmt->bind(1, id);
        EXPECT_TRUE(*stmt->step());
        return PictureRow{stmt->text(0),           stmt->text_or_null(1), stmt->text(2),   stmt->blob_or_null(3),
                          stmt->text(4),           stmt->int64(5),        stmt->int64(6),  stmt->int64(7),
                          stmt->int64(8),          stmt->int64(9),        stmt->int64(10), stmt->int64(11),
                          stmt->int64_or_null(12), stmt->text(13),        stmt->int64(14), stmt->int64(15),
                          stmt->text_or_null(16)};
    });
}

// Every file in the images folder with its modification time.
std::map<std::string, fs::file_time_type> image_files(TestApp& t) {
    // The map sorts by name, which puts the .png of a picture before its .thumb.png. Comparing two
    // of these maps compares the times too, so a file rewritten with equal content can still be
    // noticed.
    std::map<std::string, fs::file_time_type> files;
    for (const auto& entry : fs::directory_iterator(t.data_dir() / "images"))
        files[entry.path().filename().string()] = entry.last_write_time();
    return files;
}

std::vector<std::string> names_of(const std::map<std::string, fs::file_time_type>& files) {
    std::vector<std::string> names;
    for (const auto& [name, time] : files) names.push_back(name);
    return names;
}

Picture decode_file(const fs::path& path) {
    auto bytes = read_file(path);
    EXPECT_TRUE(bytes) << bytes.error().text;
    auto picture = decode_png(*bytes);
    EXPECT_TRUE(picture) << picture.error().text;
    return picture ? *picture : Picture{};
}

TEST(CapturePicture, WritesBothPngFilesAndTheRow) {
    TestApp t(kNow);
    const Picture picture = gradient(720, 480);
    ASSERT_EQ(capture(*t.app, CaptureEvent{picture, std::string("gimp")}), Outcome::Stored);
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});

    // The row's hash is the prefix i: and the digest of the raw RGBA bytes. The file name takes
    // the first 12 hex digits of a second digest, made over that whole hash string and not over
    // the pixels.
    const std::string hash = "i:" + sha256_hex(picture.rgba);
    const std::string base = std::to_string(kNow) + "-" + sha256_hex(hash).substr(0, 12);
    EXPECT_EQ(names_of(image_files(t)), (std::vector<std::string>{base + ".png", base + ".thumb.png"}));

    const fs::path images = t.data_dir() / "images";
    EXPECT_EQ(decode_file(images / (base + ".png")), picture);
    // 720 by 480 is halved so that the longer side becomes 360: 480 * 360 / 720 = 240.
    const Picture thumb = decode_file(images / (base + ".thumb.png"));
    EXPECT_EQ(thumb.width, 360u);
    EXPECT_EQ(thumb.height, 240u);
    EXPECT_EQ(thumb, scale_area_average(picture, 360, 240));

    PictureRow row = read_row(t, 1);
    EXPECT_EQ(row.kind, "image");
    EXPECT_EQ(row.text, std::nullopt);
    EXPECT_EQ(row.preview, "Picture 720\u00D7480");
    EXPECT_EQ(row.cipher, std::nullopt);
    EXPECT_EQ(row.image, base);
    EXPECT_EQ(row.width, 720);
    EXPECT_EQ(row.height, 480);
    // The column holds the length of the encoded PNG, not the 720 * 480 * 4 = 1382400 bytes of
    // pixels.
    EXPECT_EQ(row.bytes, static_cast<int64_t>(fs::file_size(images / (base + ".png"))));
    EXPECT_EQ(row.lines, 1);
    EXPECT_EQ(row.uses, 0);
    EXPECT_EQ(row.pinned, 0);
    EXPECT_EQ(row.sensitive, 0);
    EXPECT_EQ(row.folder_id, std::nullopt);
    EXPECT_EQ(row.hash, hash);
    EXPECT_EQ(row.created_at, kNow);
    EXPECT_EQ(row.used_at, kNow);
    EXPECT_EQ(row.source, "gimp");
}

// The picture's colours as another program writes them: an 8-bit RGB PNG (no alpha) at
// libspng's default, smaller level, with a text chunk.
std::vector<uint8_t> foreign_png(const Picture& picture) {
    std::vector<uint8_t> rgb;
    // The end pointer is the alpha byte, which is left out, so three of each four bytes are
    // copied. Only an opaque picture survives this unchanged.
    for (size_t i = 0; i < picture.rgba.size(); i += 4) rgb.insert(rgb.end(), &picture.rgba[i], &picture.rgba[i + 3]);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{picture.width, picture.height, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
    EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
    char keyword[] = "Software";
    char words[] = "another program";
    spng_text text{};
    std::memcpy(text.keyword, keyword, sizeof keyword);
    text.type = SPNG_TEXT;
    text.length = sizeof words - 1;
    text.text = words;
    EXPECT_EQ(spng_set_text(ctx, &text, 1), 0);
    EXPECT_EQ(spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t size = 0;
    int error = 0;
    // libspng passes ownership of the buffer to the caller, which is why it is copied into the
    // vector and then freed. Freeing the context alone would leak it.
    auto* buf = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    std::vector<uint8_t> out(buf, buf + size);
    free(buf);
    spng_ctx_free(ctx);
    return out;
}

// A picture that came as a PNG is stored as that PNG (cut to its pixel chunks), not encoded
// again: the file is never larger than what was copied and decodes to exactly the pixels;
// hash, name, size and sealed form are those of any picture.
TEST(CapturePicture, APngFromTheClipboardIsStoredAsItCame) {
    // Both forms go through the same checks, first plain, then with the key in the slot. The app
    // is made anew each time, so the clip has id 1 in both rounds.
    for (bool sealed : {false, true}) {
        TestApp t(kNow);
        const Key key = test_key();
        if (sealed) unlock(t, key);
        Picture opaque = gradient(640, 400, 9);
        // The foreign PNG has no alpha channel and decodes with alpha 255, so the expected pixels
        // must have it too.
        for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
        const std::vector<uint8_t> copied = foreign_png(opaque);
        // As the clipboard's readers decode it: the digest and thumbnail made alongside.
        auto picture = decode_png(copied, KeepPng::Yes, Alongside::DigestAndThumbnail);
        ASSERT_TRUE(picture) << picture.error().text;
        ASSERT_EQ(*picture, opaque);
        ASSERT_FALSE(picture->png.empty());
        ASSERT_TRUE(picture->thumbnail);
        // Our own encoding of the same pixels is larger, so a stored size at or below the copied
        // one shows that capture did not encode again.
        auto ours = encode_png(opaque);
        ASSERT_TRUE(ours);
        ASSERT_LT(copied.size(), ours->size()) << "the other program's file must be the smaller one here";

        ASSERT_EQ(capture_picture(*t.app, *picture, std::nullopt, picture_digest(*picture)), Outcome::Stored);
        PictureRow row = read_row(t, 1);
        const std::string plain = "i:" + sha256_hex(opaque.rgba);
        EXPECT_EQ(row.hash, sealed ? keyed_hash(key, plain) : plain);
        EXPECT_EQ(row.image, std::to_string(kNow) + "-" + sha256_hex(row.hash).substr(0, 12));
        t.with_store([&](Store& s) {
            auto full = read_picture_file(s, row.image, PictureSize::Full);
            ASSERT_TRUE(full) << full.error().text;
            EXPECT_EQ(*full, picture->png);
            EXPECT_LE(full->size(), copied.size());
            EXPECT_EQ(row.bytes, static_cast<int64_t>(full->size()));
            EXPECT_EQ(decode_png(*full).value(), opaque);
            auto thumb = read_picture_file(s, row.image, PictureSize::Thumbnail);
            ASSERT_TRUE(thumb) << thumb.error().text;
            EXPECT_EQ(decode_png(*thumb).value(), scale_area_average(opaque, 360, 225));
        });
        EXPECT_EQ(fs::exists(t.data_dir() / "images" / (row.image + ".png")), !sealed);

        // The same pixels from a bitmap are the same clip.
        EXPECT_EQ(capture_picture(*t.app, opaque, std::nullopt), Outcome::Refreshed);
    }
}

TEST(CapturePicture, AThumbnailMadeAlongsideOfAnotherSizeIsMadeAgain) {
    TestApp t(kNow);
    Picture picture = gradient(720, 360, 3);
    // The ready-made thumbnail has the right 2 to 1 shape but is 10 by 5 where 360 by 180 is due.
    // Its other seed gives other pixels, so using it would show.
    picture.thumbnail = std::make_shared<const Picture>(gradient(10, 5, 1));
    ASSERT_EQ(capture_picture(*t.app, picture, std::nullopt), Outcome::Stored);
    EXPECT_EQ(decode_file(t.data_dir() / "images" / (read_row(t, 1).image + ".thumb.png")),
              scale_area_average(picture, 360, 180));
}

TEST(CapturePicture, SmallPictureKeepsItsSizeInTheThumbnail) {
    TestApp t(kNow);
    const Picture picture = gradient(300, 200, 5);
    ASSERT_EQ(capture_picture(*t.app, picture, std::nullopt), Outcome::Stored);
    PictureRow row = read_row(t, 1);
    EXPECT_EQ(row.source, std::nullopt);
    EXPECT_EQ(decode_file(t.data_dir() / "images" / (row.image + ".thumb.png")), picture);
}

TEST(CapturePicture, SamePixelsAgainOnlyMoveUsedAtAndWriteNoFile) {
    TestApp t(kNow);
    const Picture picture = gradient(64, 48, 1);
    ASSERT_EQ(capture_picture(*t.app, picture, std::string("first")), Outcome::Stored);
    auto before = image_files(t);
    t.events.take();

    // Seven seconds on, a refresh can be told from a new clip: used_at moves, while created_at,
    // source and the file name, built from the first time, stay.
    t.clock.fix(kNow + 7000);
    EXPECT_EQ(capture(*t.app, CaptureEvent{picture, std::string("second")}), Outcome::Refreshed);
    EXPECT_EQ(t.events.take_names(), std::vector<std::string>{"clips-changed"});
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
    PictureRow row = read_row(t, 1);
    EXPECT_EQ(row.created_at, kNow);
    EXPECT_EQ(row.used_at, kNow + 7000);
    EXPECT_EQ(row.source, "first");
    EXPECT_EQ(row.image, picture_base_name(kNow, row.hash));
    EXPECT_EQ(image_files(t), before);

    // One different pixel is another clip.
    Picture other = picture;
    // Byte 5 is the green value of the second pixel, and flipping its lowest bit is the smallest
    // change possible. Two pictures with two files each make the 4 below.
    other.rgba[5] ^= 1;
    EXPECT_EQ(capture_picture(*t.app, other, std::nullopt), Outcome::Stored);
    EXPECT_EQ(image_files(t).size(), 4u);
}

TEST(CapturePicture, TheWatchersDigestMakesTheSameHashAsThePixels) {
    TestApp t(kNow);
    const Picture picture = gradient(40, 30, 4);
    // The third field is the bare hex digest of the pixels; the i: prefix of the stored hash is
    // added during capture.
    CaptureEvent event{picture, std::nullopt, sha256_hex(picture.rgba)};
    ASSERT_EQ(capture(*t.app, event), Outcome::Stored);
    EXPECT_EQ(read_row(t, 1).hash, "i:" + sha256_hex(picture.rgba));
    // Handed over without it, the same pixels are the same clip.
    EXPECT_EQ(capture_picture(*t.app, picture, std::nullopt), Outcome::Refreshed);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
}

TEST(CapturePicture, SkipsWithoutATrace) {
    struct Case {
        const char* what;
        Picture picture;
    };
    // A 10 by 10 picture needs exactly 10 * 10 * 4 = 400 bytes; 399 and 401 miss by one, and 360
    // is nine full rows.
    std::vector<Case> malformed = {
        {"zero width", Picture{0, 10, {}}},
        {"zero height", Picture{10, 0, {}}},
        {"a byte short", Picture{10, 10, std::vector<uint8_t>(399)}},
        {"a byte over", Picture{10, 10, std::vector<uint8_t>(401)}},
        {"a row short", Picture{10, 10, std::vector<uint8_t>(360)}},
        // 2^31 × 2^31 × 4 wraps to 0 in 64 bits.
        {"size that wraps", Picture{0x80000000u, 0x80000000u, {}}},
    };
    TestApp t(kNow);
    for (const auto& c : malformed) EXPECT_EQ(capture(*t.app, CaptureEvent{c.picture, std::nullopt}), Outcome::Skipped) << c.what;

    write_settings_with(t, [](Settings& s) { s.captureImages = false; });
    EXPECT_EQ(capture(*t.app, CaptureEvent{gradient(20, 20), std::nullopt}), Outcome::Skipped);
    // Copied text is still captured.
    EXPECT_EQ(capture_text(*t.app, "still here", std::nullopt), Outcome::Stored);

    // A locked vault: a record without the key in the slot.
    write_settings_with(t, [](Settings&) {});
    t.with_store([](Store& s) {
        ASSERT_TRUE(save_vault_record(s.db, VaultRecord{"c2FsdHNhbHRzYWx0c2FsdA==", "AAAA", 19456, 2}));
    });
    EXPECT_EQ(capture(*t.app, CaptureEvent{gradient(20, 20), std::nullopt}), Outcome::Skipped);

    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips WHERE kind = 'image'"), 0);
    EXPECT_TRUE(image_files(t).empty());
    // Holds although a text clip was stored: calling capture_text directly sends no event, whereas
    // a successful capture does.
    EXPECT_TRUE(t.events.take_names().empty());
}

// A picture whose PNG encoding is exactly `target` bytes. Noise hardly compresses, so a
// noise picture a little over the target is encoded, then a prefix of its bytes is zeroed:
// each zeroed byte takes about one byte off the encoding. A few corrections reach the
// neighbourhood of the target, and a short scan there finds it exactly.
std::optional<Picture> picture_encoding_to(size_t target) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const uint32_t width = 512;
        // Eight rows more than the raw size of the target: for 1048576 that is 512 + 8 = 520 rows,
        // or 1064960 bytes of noise, which leaves 16384 bytes to take off by zeroing.
        const uint32_t height = static_cast<uint32_t>(target / (width * 4) + 8);
        Picture noise{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
        uint32_t state = seed;
        // A linear congruential generator that wraps at 32 bits. The top byte is used because the
        // low bits of such a generator repeat after short periods.
        for (auto& b : noise.rgba) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
        auto with_zeros = [&](size_t j) {
            Picture p = noise;
            std::fill_n(p.rgba.begin(), std::min(j, p.rgba.size()), uint8_t{0});
            return p;
        };
        auto size_at = [&](size_t j) { return encode_png(with_zeros(j))->size(); };

        size_t j = 0;
        for (int step = 0; step < 6; ++step) {
            size_t size = size_at(j);
            if (size == target) return with_zeros(j);
            // Too long by 100 bytes means 100 more zeros, too short by 100 means 100 fewer. The
            // min stops at no zeros at all, since the unsigned count would wrap below 0.
            j = size > target ? j + (size - target) : j - std::min(j, target - size);
        }
        // Tries the 48 counts from j - 24 to j + 23, starting at 0 when j is 24 or less, because
        // one more zero does not reliably change the length by exactly one.
        for (size_t k = j > 24 ? j - 24 : 0; k < j + 24; ++k)
            if (size_at(k) == target) return with_zeros(k);
    }
    return std::nullopt;
}

TEST(CapturePicture, StoresAnEncodingOfExactlyTheLimitAndNotOneByteMore) {
    TestApp t(kNow);
    write_settings_with(t, [](Settings& s) { s.imageLimitMb = 1; });

    // The limit applies to the encoded PNG: both pictures have 1064960 bytes of pixels, more than
    // the limit, and yet one of them is stored.
    auto at_limit = picture_encoding_to(1048576);
    auto over_limit = picture_encoding_to(1048577);
    ASSERT_TRUE(at_limit && over_limit) << "no picture with that encoding length found";

    EXPECT_EQ(capture_picture(*t.app, *over_limit, std::nullopt), Outcome::Skipped);
    EXPECT_TRUE(image_files(t).empty());
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 0);

    EXPECT_EQ(capture_picture(*t.app, *at_limit, std::nullopt), Outcome::Stored);
    PictureRow row = read_row(t, 1);
    EXPECT_EQ(row.bytes, 1048576);
    EXPECT_EQ(fs::file_size(t.data_dir() / "images" / (row.image + ".png")), 1048576u);
}

TEST(CapturePicture, WithTheDataKeyWritesOnlySealedFilesAndASealedPreview) {
    TestApp t(kNow);
    const Key key = test_key();
    unlock(t, key);
    const Picture picture = gradient(500, 100, 3);
    ASSERT_EQ(capture_picture(*t.app, picture, std::nullopt), Outcome::Stored);

    PictureRow row = read_row(t, 1);
    const std::string hash = keyed_hash(key, "i:" + sha256_hex(picture.rgba));
    EXPECT_EQ(row.hash, hash);
    EXPECT_EQ(row.image, std::to_string(kNow) + "-" + sha256_hex(hash).substr(0, 12));
    EXPECT_EQ(names_of(image_files(t)),
              (std::vector<std::string>{row.image + ".png.enc", row.image + ".thumb.png.enc"}));
    EXPECT_EQ(row.text, std::nullopt);
    // The text is NULL and the preview empty because both values now sit in cipher as one JSON
    // object, with the real preview inside.
    EXPECT_EQ(row.preview, "");
    ASSERT_TRUE(row.cipher);
    auto opened = unseal(key, *row.cipher);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), "{\"text\":\"\",\"preview\":\"Picture 500\u00D7100\"}");

    // The files hold sealed PNGs; bytes counts the plain encoding of the full picture.
    t.with_store([&](Store& s) {
        auto full = read_picture_file(s, row.image, PictureSize::Full);
        ASSERT_TRUE(full) << full.error().text;
        EXPECT_EQ(decode_png(*full).value(), picture);
        EXPECT_EQ(row.bytes, static_cast<int64_t>(full->size()));
        // Sealing adds a constant number of bytes, so the file on disk is longer than the PNG by
        // kSealOverhead, while the row keeps the plain length.
        EXPECT_EQ(fs::file_size(s.images / (row.image + ".png.enc")), full->size() + kSealOverhead);
        auto thumb = read_picture_file(s, row.image, PictureSize::Thumbnail);
        ASSERT_TRUE(thumb) << thumb.error().text;
        Picture small = decode_png(*thumb).value();
        EXPECT_EQ(small.width, 360u);
        EXPECT_EQ(small.height, 72u);
    });
}

TEST(ReadPictureFile, SealedFilesNeedTheKeyAndPlainFilesReadInAnyState) {
    TestApp t(kNow);
    ASSERT_EQ(capture_picture(*t.app, gradient(40, 30, 1), std::nullopt), Outcome::Stored);
    unlock(t, test_key());
    t.clock.fix(kNow + 1);
    ASSERT_EQ(capture_picture(*t.app, gradient(30, 40, 2), std::nullopt), Outcome::Stored);
    const std::string plain = read_row(t, 1).image, sealed = read_row(t, 2).image;

    // Turns a result into one string, either the error text or the size as in 40x30, so success
    // and failure can be compared alike.
    auto size_of = [](const Result<std::vector<uint8_t>>& png) {
        if (!png) return std::string(png.error().text);
        Picture p = decode_png(*png).value();
        return std::to_string(p.width) + "x" + std::to_string(p.height);
    };
    t.with_store([&](Store& s) {
        // Unlocked: both forms read.
        EXPECT_EQ(size_of(read_picture_file(s, plain, PictureSize::Full)), "40x30");
        EXPECT_EQ(size_of(read_picture_file(s, sealed, PictureSize::Full)), "30x40");
        EXPECT_EQ(size_of(read_picture_file(s, sealed, PictureSize::Thumbnail)), "30x40");

        // Locked: the sealed files are not read, the plain ones still are.
        s.key.clear();
        EXPECT_EQ(size_of(read_picture_file(s, plain, PictureSize::Thumbnail)), "40x30");
        EXPECT_EQ(size_of(read_picture_file(s, sealed, PictureSize::Full)), kPictureMissing);

        // A sealed file that does not open, or cannot be read, while the key is present.
        s.key.fill(test_key());
        auto full = s.images / (sealed + ".png.enc");
        auto thumb = s.images / (sealed + ".thumb.png.enc");
        fs::resize_file(full, fs::file_size(full) - 1);
        EXPECT_EQ(size_of(read_picture_file(s, sealed, PictureSize::Full)), kUndecryptable);
        fs::remove(thumb);
        // A directory under the file's name exists but cannot be read as a file, so the read fails
        // with EISDIR. The error carries the system's message and the full path.
        fs::create_directory(thumb);
        auto unreadable = read_picture_file(s, sealed, PictureSize::Thumbnail);
        ASSERT_FALSE(unreadable);
        EXPECT_EQ(unreadable.error().text, std::string(std::strerror(EISDIR)) + ": " + thumb.string());

        // Gone.
        fs::remove(s.images / (plain + ".png"));
        EXPECT_EQ(size_of(read_picture_file(s, plain, PictureSize::Full)), kPictureMissing);
        EXPECT_EQ(size_of(read_picture_file(s, "1-000000000000", PictureSize::Thumbnail)), kPictureMissing);
    });
}

TEST(DeleteClipRows, RemovesBothFilesOfAPictureAndNoOtherFile) {
    TestApp t(kNow);
    ASSERT_EQ(capture_picture(*t.app, gradient(40, 30, 1), std::nullopt), Outcome::Stored);
    ASSERT_EQ(capture_text(*t.app, "a text clip", std::nullopt), Outcome::Stored);
    t.clock.fix(kNow + 1);
    // The key is set between the captures, so clip 1 has plain files, clip 2 is text and clip 3
    // has sealed files.
    unlock(t, test_key());
    ASSERT_EQ(capture_picture(*t.app, gradient(40, 30, 2), std::nullopt), Outcome::Stored);
    const std::string plain = read_row(t, 1).image, sealed = read_row(t, 3).image;
    // A stray file beside them is left alone.
    ASSERT_TRUE(write_file_atomically(t.data_dir() / "images" / "keep.png", std::string_view("x")));

    t.with_store([&](Store& s) {
        // An empty list and unknown ids delete nothing and count 0 without being errors. Deleting
        // the text clip and erasing must leave the picture files alone: two plain, two sealed and
        // the stray make 5.
        EXPECT_EQ(delete_clip_rows(s, {}), 0);
        EXPECT_EQ(delete_clip_rows(s, {40, 41}), 0);
        EXPECT_EQ(delete_clip_rows(s, {2}), 1);
        EXPECT_TRUE(erase_everything_now(s));
    });
    EXPECT_EQ(image_files(t).size(), 5u);

    t.with_store([&](Store& s) {
        EXPECT_EQ(delete_clip_rows(s, {1, 3, 99}), 2);
        // The files stay until the erasure, for an undo.
        EXPECT_EQ(image_files(t).size(), 5u);
        EXPECT_TRUE(erase_everything_now(s));
    });
    EXPECT_EQ(names_of(image_files(t)), std::vector<std::string>{"keep.png"});
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 0);
}

TEST(DeleteClipRows, AFailedDeleteRemovesNoFile) {
    TestApp t(kNow);
    ASSERT_EQ(capture_picture(*t.app, gradient(40, 30, 1), std::nullopt), Outcome::Stored);
    auto before = image_files(t);
    t.with_store([](Store& s) {
        // The trigger makes SQLite abort a delete on clips with this message, which must come back
        // unchanged as the error text.
        ASSERT_TRUE(s.db.exec(
            "CREATE TRIGGER no_delete BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'deleting is off'); END;"));
        auto deleted = delete_clip_rows(s, {1});
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().text, "deleting is off");
    });
    EXPECT_EQ(image_files(t), before);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM clips"), 1);
}

TEST(CapturePicture, LeavesNoTemporaryFileInTheImagesFolder) {
    TestApp t(kNow);
    ASSERT_EQ(capture_picture(*t.app, gradient(100, 4000), std::nullopt), Outcome::Stored);
    unlock(t, test_key());
    // Here the scaled width would be 360 / 2000 = 0.18 pixels, yet the capture must succeed and
    // write both files.
    ASSERT_EQ(capture_picture(*t.app, gradient(1, 2000), std::nullopt), Outcome::Stored);
    auto names = names_of(image_files(t));
    EXPECT_EQ(names.size(), 4u);
    for (const auto& name : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;

    t.with_store([](Store& s) {
        auto thumb = read_picture_file(s, picture_base_name(kNow, "i:" + sha256_hex(gradient(100, 4000).rgba)),
                                       PictureSize::Thumbnail);
        ASSERT_TRUE(thumb) << thumb.error().text;
        Picture tall = decode_png(*thumb).value();
        EXPECT_EQ(std::make_pair(tall.width, tall.height), std::make_pair(9u, 360u));
    });
}

}  // namespace
}  // namespace fen
