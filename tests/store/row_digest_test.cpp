/*
 * Compares the digest RowDigest builds while rows are handed over with sha256_hex() over the whole
 * buffer. A RowDigest gets the buffer, the row size and the row count, hears through rows_done()
 * how far the rows have come, and gives its result from finish(). Destroying it without finish()
 * must work too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "store/row_digest.hpp"
#include "vault/hash.hpp"

namespace fen {
namespace {

std::vector<uint8_t> rows_of(size_t row_bytes, uint32_t rows) {
    std::vector<uint8_t> pixels(row_bytes * rows);
    // i * 7 alone repeats after 256 bytes; i >> 9 adds one for each 512, so byte 0 is 0 and byte
    // 512 is 1.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return pixels;
}

TEST(RowDigest, GivesTheDigestOfAllRowsHoweverTheyAreHandedOver) {
    struct Case {
        const char* what;
        uint32_t rows;
        // Running totals, not increments: {3, 3, 7} of 10 rows leaves three rows to finish().
        std::vector<uint32_t> steps;  // the counts handed over before finish()
    };
    const Case cases[] = {
        {"no rows", 0, {}},
        {"all at the end", 9, {}},
        {"one at a time", 5, {1, 2, 3, 4, 5}},
        {"in bands, the last left to finish()", 40, {16, 32}},
        {"the same count twice", 10, {3, 3, 7}},
    };
    const size_t row_bytes = 4 * 33;
    for (const Case& c : cases) {
        const auto pixels = rows_of(row_bytes, c.rows);
        RowDigest digest(pixels.data(), row_bytes, c.rows);
        for (uint32_t done : c.steps) digest.rows_done(done);
        EXPECT_EQ(digest.finish(), sha256_hex(pixels)) << c.what;
    }
}

TEST(RowDigest, DroppedUnfinishedItStopsWithoutWaitingForRowsThatNeverCome) {
    const size_t row_bytes = 64;
    const auto pixels = rows_of(row_bytes, 100);
    for (uint32_t handed : {0u, 1u, 50u, 100u}) {
        RowDigest digest(pixels.data(), row_bytes, 100);
        if (handed) digest.rows_done(handed);
        // Leaving the scope must end the thread; a hang here fails the test by its timeout.
    }
}

}  // namespace
}  // namespace fen
