#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace fen {

// The SHA-256 of a picture's pixels, worked out on a thread of its own while the decoder is
// still making them: the rows are hashed as soon as they are final, so the digest is ready
// about when the last row is, instead of costing a pass of its own afterwards.
class RowDigest {
public:
    // `rows` rows of `row_bytes` each from `pixels`, which must stay where they are until
    // finish() or the destructor returns.
    RowDigest(const uint8_t* pixels, size_t row_bytes, uint32_t rows);
    // Stops hashing and waits for the thread, unless finish() did.
    ~RowDigest();
    RowDigest(const RowDigest&) = delete;
    RowDigest& operator=(const RowDigest&) = delete;

    // Rows [0, done) are final: the decoder writes them no more. Called with growing counts.
    void rows_done(uint32_t done);
    // Once every row is done: waits for the hashing and gives the digest in hexadecimal.
    std::string finish();

private:
    static constexpr uint32_t kAbandoned = UINT32_MAX;
    void run();

    const uint8_t* pixels_;
    size_t row_bytes_;
    uint32_t rows_;
    std::atomic<uint32_t> done_{0};
    std::string digest_;
    std::thread thread_;
};

}  // namespace fen
