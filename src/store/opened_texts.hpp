#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "store/fts_match.hpp"
#include "vault/key_slot.hpp"

namespace fen {

struct Store;
class Db;

// Bytes in memory from libsodium's guarded allocation (kept out of swap and core dumps as far
// as the process's locked-memory limit allows), wiped when freed.
class SecretBuffer {
public:
    SecretBuffer() = default;
    ~SecretBuffer() { clear(); }
    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    void reserve(size_t capacity);
    // Appends and gives the offset; false only when memory runs out.
    std::optional<size_t> append(std::string_view bytes);
    std::string_view view(size_t offset, size_t length) const {
        return {reinterpret_cast<const char*>(data_) + offset, length};
    }
    void wipe(size_t offset, size_t length);
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    // Wipes and frees everything.
    void clear();

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// While the vault is unlocked: the opened text of every clip (its preview for a picture),
// folded into the full-text index's tokens (store/fts_match.hpp) as the search in memory
// matches it, so that a search reads ids in history order
// and matches them here instead of opening every sealed row. Built on threads of its own
// from the rows read when the key went into the slot, kept current by the database's update
// hook (every inserted, changed or deleted clip id is noted and opened again at the next
// search), and wiped when the vault locks. Every call but the builder's own work happens
// under the store lock.
class OpenedTexts {
public:
    OpenedTexts();
    ~OpenedTexts();
    OpenedTexts(const OpenedTexts&) = delete;
    OpenedTexts& operator=(const OpenedTexts&) = delete;

    // After the key went into the slot: reads every clip row and starts opening them on other
    // threads. Does nothing when a build for the same key exists.
    Status start(Store& store);
    // Stops the build, wipes every opened text and the key's copy, and stops noting changes.
    void drop(Store& store);

    // True once the texts are complete and current for the key in the slot: adopts a finished
    // build and opens the clips changed since. False while building, or when the key in the
    // slot is not the one the texts were opened with (the texts are then dropped).
    Result<bool> ready(Store& store);

    // What is kept of one searchable clip (views valid until the next call that changes the
    // texts): its folded haystack and, for a text longer than kHeadBytes, what a page needs of
    // it without opening the row again: its preview, its first kHeadBytes (cut before a split
    // character) and the sorted distinct tokens of its haystack, joined by spaces, so that a
    // search scans a bounded part of it (OpenedTexts::holds).
    struct Kept {
        std::string_view folded;
        bool long_text = false;
        std::string_view preview;
        std::string_view head;
        std::string_view folded_head;  // the head folded, a prefix of `folded`
        std::string_view vocabulary;
        // Where each token of the vocabulary starts, as native uint32_t's (unaligned).
        std::string_view word_starts;
        size_t words() const { return word_starts.size() / sizeof(uint32_t); }
    };
    static constexpr size_t kHeadBytes = 32768;
    // Of a long text's haystack, this many bytes are scanned before its vocabulary is asked.
    static constexpr size_t kScannedBytes = 65536;

    enum class Found { Unknown, NotSearchable, Text };
    // Whether the clip is searchable, and what is kept of it.
    Found find(int64_t id, Kept& kept) const;
    // Whether what is kept of a clip holds every needle (folded_needles): a long text's
    // haystack is scanned for its first kScannedBytes only; beyond them a needle of one token
    // is looked up in the vocabulary, and one of several tokens is looked for in the whole
    // haystack only once the vocabulary holds each of its tokens.
    static bool holds(const Kept& kept, const std::vector<std::string>& needles);
    // Opens these clips again from the database (gone ones are forgotten).
    Status refresh(Store& store, const std::vector<int64_t>& ids);

    // Bytes held: the texts' buffer and the table of clips.
    size_t memory_bytes() const;

    // A slot's bytes: the folded haystack, then for a long text its preview, head, vocabulary
    // and where each of its `words` starts; `length` counts them all.
    struct Slot {
        size_t offset = 0;
        uint32_t length = 0;
        bool searchable = false;
        uint32_t folded = 0;
        uint32_t preview = 0;
        uint32_t head = 0;
        uint32_t folded_head = 0;
        uint32_t words = 0;
    };
    // What a clip opens to (wiped by its owner once kept).
    struct Opened {
        std::string bytes;  // as a slot lays them out
        Slot slot;          // offset and searchable aside
    };
    struct Built {
        SecretBuffer texts;
        std::unordered_map<int64_t, Slot> slots;
    };
    struct Job;

private:
    static void note_change(void* self, int op, const char* db, const char* table, long long rowid);
    // Keeps what a clip opened to (its bytes are copied; the caller wipes them), or that it is
    // not searchable.
    void set(int64_t id, Opened* opened);
    void compact();
    void stop_builder();

    uint8_t* key_ = nullptr;  // sodium_malloc'd copy of the key the texts were opened with
    std::optional<IndexTokenizer> tokenizer_;  // folds the clips opened again
    Db* hooked_ = nullptr;
    std::unique_ptr<Job> job_;
    std::thread builder_;
    bool live_ = false;
    Built built_;
    size_t dead_bytes_ = 0;
    std::unordered_set<int64_t> changed_;
};

}  // namespace fen
