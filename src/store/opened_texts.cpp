/*
 * Keeps the folded text of searchable clips in one wiped buffer, with a slot for each clip id, so
 * that a search need not unseal every row again. Starting copies the key and the rows out of the
 * store, hooks row changes and leaves the opening to a builder thread, which shares the work out
 * and joins the parts. A search first calls ready, which takes over the finished build and rereads
 * the rows noted as changed, and then find for each clip. The builder uses the key and the job
 * through raw pointers, so it must be stopped before either is freed.
 */
#include "store/opened_texts.hpp"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

#include "store/fts_match.hpp"
#include "store/query.hpp"
#include "store/store.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"

namespace fen {

namespace {

// row_view reads these columns by position, so both statements must list them in the same order.
constexpr const char* kSelectAll = "SELECT id, kind, text, preview, cipher, sensitive FROM clips";
constexpr const char* kSelectSome = "SELECT id, kind, text, preview, cipher, sensitive FROM clips WHERE id IN ({ids})";
// 1,200 changed ids, for instance, are read by three statements, of 500, 500 and 200.
constexpr size_t kIdsPerStatement = 500;
constexpr size_t kMinGrowth = 64 * 1024;
// Wiped space is reclaimed once it is this large and at least half of the buffer.
constexpr size_t kCompactAfter = 1024 * 1024;

void wipe(std::string& s) { sodium_memzero(s.data(), s.size()); }

// What one clip row holds, as read from the database.
struct RowView {
    bool sensitive = false;
    bool image = false;
    std::optional<std::span<const uint8_t>> cipher;
    std::optional<std::string_view> text;
    std::string_view preview;
};

// The haystack the search in memory matches for a row, as open_clip_row opens it, folded into
// the index's tokens (IndexTokenizer::folded), so that a search finds with the vault on what
// the index finds without it: none for a secret or a row that does not open with the key.
// Every plain copy made on the way is wiped.
std::optional<std::string> folded_haystack(IndexTokenizer& tokenizer, const uint8_t* key, const RowView& row) {
    if (row.sensitive) return std::nullopt;
    // The preview stands in only for a null text; an empty text stays empty.
    if (!row.cipher) return tokenizer.folded(row.text ? *row.text : row.preview);
    auto plain = unseal(std::span<const uint8_t, kKeyBytes>(key, kKeyBytes), *row.cipher);
    if (!plain) return std::nullopt;
    auto content = read_sealed_json(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    // Wiped before the content is checked, so that the early return below leaves no opened bytes
    // behind either.
    sodium_memzero(plain->data(), plain->size());
    if (!content) return std::nullopt;
    std::string lowered = tokenizer.folded(row.image ? content->preview : content->text);
    wipe(content->text);
    wipe(content->preview);
    return lowered;
}

// The views do not own their bytes, so a caller must use or copy them before it steps the
// statement again.
RowView row_view(const Statement& s) {
    RowView v;
    v.image = s.text_view(1).value_or("") == "image";
    v.text = s.text_view(2);
    v.preview = s.text_view(3).value_or("");
    v.cipher = s.blob_view(4);
    v.sensitive = s.int64(5) != 0;
    return v;
}

// Joins the ids with commas for the IN list: 3 and 7 give "3,7". Being integers, they need no
// quoting.
std::string id_list(std::span<const int64_t> ids) {
    std::string list;
    for (int64_t id : ids) {
        if (!list.empty()) list += ',';
        list += std::to_string(id);
    }
    return list;
}

}  // namespace

// --- SecretBuffer -----------------------------------------------------------------------

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

// Frees its own block first, then takes over the other's and leaves that one empty, so a block has
// one owner and is freed once.
SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

// Grows by allocating, copying and freeing, so the old block is wiped and no copy of the texts
// stays behind. Offsets stay valid, but views into the buffer do not. Throws std::bad_alloc with
// the buffer unchanged.
void SecretBuffer::reserve(size_t capacity) {
    if (capacity <= capacity_) return;
    auto* bigger = static_cast<uint8_t*>(sodium_malloc(capacity));
    if (!bigger) throw std::bad_alloc();
    if (size_) std::memcpy(bigger, data_, size_);
    if (data_) sodium_free(data_);  // wipes
    data_ = bigger;
    capacity_ = capacity;
}

// Returns the offset of the new bytes, or nothing when memory runs out, with the contents
// unchanged. The bytes must not lie in this buffer, since growing frees the old block before they
// are copied.
std::optional<size_t> SecretBuffer::append(std::string_view bytes) {
    if (size_ + bytes.size() > capacity_) {
        try {
            // Doubling keeps repeated appends cheap: the first 100 bytes reserve 64 KiB, and a
            // full 64 KiB buffer grows to 128 KiB, or further if the new bytes need more.
            reserve(std::max({capacity_ * 2, size_ + bytes.size(), kMinGrowth}));
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    size_t at = size_;
    if (!bytes.empty()) std::memcpy(data_ + at, bytes.data(), bytes.size());
    size_ += bytes.size();
    return at;
}

// Zeroes the range but leaves the size alone, so the other offsets hold; the space comes back only
// through compact.
void SecretBuffer::wipe(size_t offset, size_t length) {
    if (length) sodium_memzero(data_ + offset, length);
}

void SecretBuffer::clear() {
    if (data_) sodium_free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

// --- Building ---------------------------------------------------------------------------

// The rows read when the key went into the slot, in one pool of bytes, and what the builder
// makes of them.
struct OpenedTexts::Job {
    struct Row {
        int64_t id;
        bool sensitive, image, sealed, has_text;
        size_t a_offset, a_length;  // the cipher, or the plain text
        size_t b_offset, b_length;  // the plain preview
    };
    std::vector<Row> rows;
    std::vector<uint8_t> pool;
    // Each thread of the build makes its own instance from it.
    std::optional<IndexTokenizer> tokenizer;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    Built result;

    // Rebuilds the view from offsets, because pointers into the pool would break whenever it grew.
    // The result is valid while the pool is unchanged.
    RowView view(const Row& r) const {
        RowView v;
        v.sensitive = r.sensitive;
        v.image = r.image;
        auto bytes = std::span<const uint8_t>(pool).subspan(r.a_offset, r.a_length);
        auto chars = [&](size_t off, size_t len) {
            return std::string_view(reinterpret_cast<const char*>(pool.data()) + off, len);
        };
        if (r.sealed) {
            v.cipher = bytes;
        } else {
            if (r.has_text) v.text = chars(r.a_offset, r.a_length);
            v.preview = chars(r.b_offset, r.b_length);
        }
        return v;
    }

    size_t keep(std::span<const uint8_t> bytes) {
        size_t at = pool.size();
        pool.insert(pool.end(), bytes.begin(), bytes.end());
        return at;
    }
};

namespace {

// Opens a share of the rows into a part of its own.
void open_share(OpenedTexts::Job& job, const uint8_t* key, size_t from, size_t to, OpenedTexts::Built& part) {
    part.slots.reserve(to - from);
    // The shares run at the same time, so each uses a tokenizer of its own. Failing to get one
    // cancels the whole build, as an incomplete result is of no use.
    auto tokenizer = job.tokenizer->another();
    if (!tokenizer) {
        job.cancel = true;
        return;
    }
    // The flag only asks the loop to stop and guards no data, so a relaxed read is enough.
    for (size_t i = from; i < to && !job.cancel.load(std::memory_order_relaxed); ++i) {
        const auto& row = job.rows[i];
        OpenedTexts::Slot slot;
        if (auto lowered = folded_haystack(*tokenizer, key, job.view(row))) {
            auto at = part.texts.append(*lowered);
            // Wiping zeroes the bytes but keeps the string's length, which the slot below still
            // needs.
            wipe(*lowered);
            if (!at) {
                job.cancel = true;
                return;
            }
            slot = {*at, static_cast<uint32_t>(lowered->size()), true};
        }
        // Rows without a haystack get a slot too, so that find can tell them from clips it has not
        // seen.
        part.slots.emplace(row.id, slot);
    }
}

// Opens every row on all cores and joins the parts into the job's result.
void build(OpenedTexts::Job& job, const uint8_t* key) {
    constexpr size_t kMinShare = 256;
    size_t n = job.rows.size();
    size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    // A thread must have at least 256 rows to be worth starting. With 1,000 rows and enough cores
    // this gives 3 threads and a share of 334: rows 0 to 333, 334 to 667 and 668 to 999.
    threads = std::min(threads, std::max<size_t>(1, n / kMinShare));
    size_t share = (n + threads - 1) / threads;
    std::vector<OpenedTexts::Built> parts(threads);
    std::vector<std::thread> helpers;
    // Shares to open on this thread: the first one, and any whose helper could not be started.
    std::vector<size_t> here{0};
    for (size_t t = 1; t < threads; ++t) {
        size_t from = std::min(n, t * share), to = std::min(n, from + share);
        try {
            helpers.emplace_back([&job, key, from, to, &part = parts[t]] { open_share(job, key, from, to, part); });
        } catch (const std::system_error&) {
            here.push_back(t);
        }
    }
    for (size_t t : here) {
        size_t from = std::min(n, t * share), to = std::min(n, from + share);
        open_share(job, key, from, to, parts[t]);
    }
    // The helpers write into parts and read the job, so they must all have ended before the parts
    // are joined or this function returns.
    for (auto& h : helpers) h.join();
    if (job.cancel.load()) return;

    size_t total = 0;
    for (const auto& p : parts) total += p.texts.size();
    try {
        // Room for all the parts is taken at once, so the appends below never have to grow the
        // buffer and their results can be used unchecked.
        job.result.texts.reserve(std::max<size_t>(total, 1));
        job.result.slots.reserve(n);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (auto& p : parts) {
        for (const auto& [id, slot] : p.slots) {
            OpenedTexts::Slot moved = slot;
            // An offset counts from the start of its part's buffer, so it is replaced by the place
            // in the joined one.
            if (slot.searchable) moved.offset = *job.result.texts.append(p.texts.view(slot.offset, slot.length));
            job.result.slots.emplace(id, moved);
        }
        p.texts.clear();
    }
    job.pool.clear();
    job.pool.shrink_to_fit();
    // Set last, since ready takes the result once it sees this. A cancelled build returns earlier
    // and so never hands over a partial result.
    job.done = true;
}

}  // namespace

// --- OpenedTexts ------------------------------------------------------------------------

OpenedTexts::OpenedTexts() = default;

// The builder goes first because it reads the key, and the hook is removed because it holds a
// pointer to this object. The hooked connection must therefore still be open here.
OpenedTexts::~OpenedTexts() {
    stop_builder();
    if (hooked_) sqlite3_update_hook(hooked_->handle(), nullptr, nullptr);
    if (key_) sodium_free(key_);
}

// SQLite calls this in the middle of a statement, when the connection must not be used, so it only
// notes the row id. A change later rolled back just costs one needless reread.
void OpenedTexts::note_change(void* self, int, const char* db, const char* table, long long rowid) {
    if (std::strcmp(db, "main") == 0 && std::strcmp(table, "clips") == 0) {
        static_cast<OpenedTexts*>(self)->changed_.insert(rowid);
    }
}

// Waits for the builder, which notices the flag at its next row, and only then frees the job it
// works on.
void OpenedTexts::stop_builder() {
    if (job_) job_->cancel = true;
    if (builder_.joinable()) builder_.join();
    job_.reset();  // its result is wiped with it
}

// Returns to the state before start, from any point start may have reached, which is why its
// failure paths come through here. Without a key, ready answers false.
void OpenedTexts::drop(Store& store) {
    (void)store;
    stop_builder();
    built_.texts.clear();
    built_.slots = {};
    changed_ = {};
    live_ = false;
    dead_bytes_ = 0;
    if (hooked_) sqlite3_update_hook(hooked_->handle(), nullptr, nullptr);
    hooked_ = nullptr;
    if (key_) sodium_free(key_);
    key_ = nullptr;
    tokenizer_.reset();
}

// Does nothing while the vault key is absent or when this key is already in use; another key
// discards all that was opened with the old one.
Status OpenedTexts::start(Store& store) {
    if (!store.key.full()) return {};
    if (key_ && sodium_memcmp(key_, store.key.key().data(), kKeyBytes) == 0) return {};
    drop(store);
    if (sodium_init() < 0) return fail("The cryptography library could not start");
    key_ = static_cast<uint8_t*>(sodium_malloc(kKeyBytes));
    if (!key_) return fail("out of memory");
    // A copy of its own serves the builder and lets ready notice that the store's key has changed.
    std::memcpy(key_, store.key.key().data(), kKeyBytes);
    // Changes are noted from the moment the rows are read, so none is missed meanwhile.
    sqlite3_update_hook(store.db.handle(), &OpenedTexts::note_change, this);
    hooked_ = &store.db;

    auto tokenizer = IndexTokenizer::create(store.db);
    if (!tokenizer) {
        drop(store);
        return tl::unexpected(tokenizer.error());
    }
    tokenizer_ = std::move(*tokenizer);
    auto job = std::make_unique<Job>();
    auto for_job = tokenizer_->another();
    if (!for_job) {
        drop(store);
        return tl::unexpected(for_job.error());
    }
    job->tokenizer = std::move(*for_job);
    {
        auto stmt = store.db.prepare(kSelectAll);
        if (!stmt) {
            drop(store);
            return tl::unexpected(stmt.error());
        }
        while (true) {
            auto more = stmt->step();
            if (!more) {
                drop(store);
                return tl::unexpected(more.error());
            }
            if (!*more) break;
            RowView v = row_view(*stmt);
            Job::Row r{stmt->int64(0), v.sensitive, v.image, v.cipher.has_value(), v.text.has_value(), 0, 0, 0, 0};
            if (v.sensitive) {
                // Never searched, so never opened.
            } else if (v.cipher) {
                r.a_length = v.cipher->size();
                r.a_offset = job->keep(*v.cipher);
            } else {
                auto text = v.text.value_or("");
                r.a_length = text.size();
                r.a_offset = job->keep({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
                r.b_length = v.preview.size();
                r.b_offset = job->keep({reinterpret_cast<const uint8_t*>(v.preview.data()), v.preview.size()});
            }
            // Secret rows are listed with empty ranges, so that they end up as not searchable
            // rather than unknown.
            job->rows.push_back(r);
        }
    }
    job_ = std::move(job);
    try {
        builder_ = std::thread([job = job_.get(), key = key_] { build(*job, key); });
    } catch (const std::system_error&) {
        // Without a thread the build runs here and is finished on return; ready then finds nothing
        // to join.
        build(*job_, key_);
    }
    changed_.clear();
    return {};
}

// True means that find may be used and reflects the changes noted so far. False means there is no
// key, the key has changed or the build is not finished, and the caller has to do without.
Result<bool> OpenedTexts::ready(Store& store) {
    if (!key_) return false;
    if (!store.key.full() || sodium_memcmp(key_, store.key.key().data(), kKeyBytes) != 0) {
        drop(store);
        return false;
    }
    if (!live_) {
        if (!job_ || !job_->done.load()) return false;
        if (builder_.joinable()) builder_.join();
        built_ = std::move(job_->result);
        job_.reset();
        live_ = true;
        dead_bytes_ = 0;
    }
    if (!changed_.empty()) {
        // Changes made during the build wait until here. If the reread fails, all the ids are
        // noted again; repeating those already done is harmless, since set replaces the old entry.
        std::vector<int64_t> ids(changed_.begin(), changed_.end());
        changed_.clear();
        if (auto r = refresh(store, ids); !r) {
            changed_.insert(ids.begin(), ids.end());
            return tl::unexpected(r.error());
        }
    }
    return true;
}

// Sets the haystack only when it returns Text. The view lasts until the texts next change, as an
// append or a compaction can move the buffer.
OpenedTexts::Found OpenedTexts::find(int64_t id, std::string_view& haystack) const {
    auto it = built_.slots.find(id);
    if (it == built_.slots.end()) return Found::Unknown;
    if (!it->second.searchable) return Found::NotSearchable;
    haystack = built_.texts.view(it->second.offset, it->second.length);
    return Found::Text;
}

// Replaces the entry for a clip: the old text is wiped and counted as dead, and the new one is
// appended. No text given means the clip is known but not searchable.
void OpenedTexts::set(int64_t id, std::optional<std::string_view> lowered) {
    auto it = built_.slots.find(id);
    if (it != built_.slots.end()) {
        built_.texts.wipe(it->second.offset, it->second.length);
        dead_bytes_ += it->second.length;
        built_.slots.erase(it);
    }
    if (lowered) {
        Slot slot;
        if (auto at = built_.texts.append(*lowered)) {
            slot = {*at, static_cast<uint32_t>(lowered->size()), true};
            built_.slots.emplace(id, slot);
        }
        // Without memory for it the clip is left out; an unknown clip is opened again when a
        // search meets it.
    } else {
        built_.slots.emplace(id, Slot{});
    }
    // A 3 MiB buffer with 1.6 MiB dead is rewritten to 1.4 MiB; with 1.2 MiB dead it is left as it
    // is.
    if (dead_bytes_ > kCompactAfter && dead_bytes_ * 2 > built_.texts.size()) compact();
}

void OpenedTexts::compact() {
    SecretBuffer fresh;
    try {
        // Taking the whole room first means that no slot is touched if memory is short; the old
        // buffer then simply stays in use.
        fresh.reserve(std::max<size_t>(built_.texts.size() - dead_bytes_, 1));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (auto& [id, slot] : built_.slots) {
        if (slot.searchable) slot.offset = *fresh.append(built_.texts.view(slot.offset, slot.length));
    }
    built_.texts = std::move(fresh);
    dead_bytes_ = 0;
}

Status OpenedTexts::refresh(Store& store, const std::vector<int64_t>& ids) {
    for (size_t from = 0; from < ids.size(); from += kIdsPerStatement) {
        auto part = std::span(ids).subspan(from, std::min(kIdsPerStatement, ids.size() - from));
        std::string sql = kSelectSome;
        sql.replace(sql.find("{ids}"), 5, id_list(part));
        auto stmt = store.db.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        // Starts with every id asked for and loses those the statement returns; what remains was
        // deleted from the table, and its texts are wiped below.
        std::unordered_set<int64_t> gone(part.begin(), part.end());
        while (true) {
            auto more = stmt->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) break;
            int64_t id = stmt->int64(0);
            gone.erase(id);
            auto lowered = folded_haystack(*tokenizer_, key_, row_view(*stmt));
            set(id, lowered ? std::optional<std::string_view>(*lowered) : std::nullopt);
            if (lowered) wipe(*lowered);
        }
        for (int64_t id : gone) {
            auto it = built_.slots.find(id);
            if (it == built_.slots.end()) continue;
            built_.texts.wipe(it->second.offset, it->second.length);
            dead_bytes_ += it->second.length;
            built_.slots.erase(it);
        }
    }
    return {};
}

// An estimate: the buffer's capacity plus the table's buckets and, for each entry, its id, slot
// and two pointers. A build still running is not counted.
size_t OpenedTexts::memory_bytes() const {
    if (built_.slots.empty()) return built_.texts.capacity();
    size_t table = built_.slots.bucket_count() * sizeof(void*) +
                   built_.slots.size() * (sizeof(int64_t) + sizeof(Slot) + 2 * sizeof(void*));
    return built_.texts.capacity() + table;
}

}  // namespace fen
