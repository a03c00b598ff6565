#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

    enum class Found { Unknown, NotSearchable, Text };
    // Whether the clip is searchable and its lower-cased haystack (valid until the next call
    // that changes the texts).
    Found find(int64_t id, std::string_view& haystack) const;
    // Opens these clips again from the database (gone ones are forgotten).
    Status refresh(Store& store, const std::vector<int64_t>& ids);

    // Bytes held: the texts' buffer and the table of clips.
    size_t memory_bytes() const;

    struct Slot {
        size_t offset = 0;
        uint32_t length = 0;
        bool searchable = false;
    };
    struct Built {
        SecretBuffer texts;
        std::unordered_map<int64_t, Slot> slots;
    };
    struct Job;

private:
    static void note_change(void* self, int op, const char* db, const char* table, long long rowid);
    void set(int64_t id, std::optional<std::string_view> lowered);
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
