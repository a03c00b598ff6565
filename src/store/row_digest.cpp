/*
 * Hashes pixel rows on a worker thread that sleeps on one atomic row count: each release store of
 * the count publishes the rows below it, and finish() joins the thread before taking the digest.
 */
#include "store/row_digest.hpp"

#include <span>

#include "vault/hash.hpp"

namespace fen {

RowDigest::RowDigest(const uint8_t* pixels, size_t row_bytes, uint32_t rows)
    : pixels_(pixels), row_bytes_(row_bytes), rows_(rows), thread_([this] { run(); }) {}

RowDigest::~RowDigest() {
    if (!thread_.joinable()) return;
    done_.store(kAbandoned, std::memory_order_release);
    done_.notify_one();
    thread_.join();
}

void RowDigest::rows_done(uint32_t done) {
    done_.store(done, std::memory_order_release);
    done_.notify_one();
}

std::string RowDigest::finish() {
    rows_done(rows_);
    thread_.join();
    return std::move(digest_);
}

void RowDigest::run() {
    Sha256 sha;
    uint32_t hashed = 0;
    while (hashed < rows_) {
        // Sleeps while the count still equals `hashed`; if it went from 10 to 25 meanwhile, the 15
        // new rows are hashed in one go.
        done_.wait(hashed, std::memory_order_acquire);
        const uint32_t done = done_.load(std::memory_order_acquire);
        if (done == kAbandoned) return;
        sha.update(std::span(pixels_ + size_t{hashed} * row_bytes_, size_t{done - hashed} * row_bytes_));
        hashed = done;
    }
    digest_ = sha.hex();
}

}  // namespace fen
