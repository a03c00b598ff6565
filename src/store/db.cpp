/*
 * Wraps SQLite's C interface in types that own their handles: Db the connection, Statement a
 * prepared statement, Transaction an open BEGIN. Failures come back as values carrying SQLite's
 * message. The bind calls chain and report nothing themselves; the first failure is held and comes
 * out at the next step(). Column readers look at the current row, so they belong after a step()
 * that gave true. A move empties the source's handle or flag, so nothing is released twice.
 */
#include "store/db.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace fen {

Result<Db> Db::open(const std::string& path) {
    sqlite3* raw = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must see to it that no
    // two threads use it at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and has to be
        // closed; it is null only when memory ran out, and closing null does nothing.
        std::string text = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close(raw);
        return fail(text);
    }
    // Keeps result codes to the primary ones, which read_prefix counts on when it compares with
    // SQLITE_ERROR.
    sqlite3_extended_result_codes(raw, 0);
    return Db(raw);
}

Db::Db(Db&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Db& Db::operator=(Db&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

// The v2 close lets a connection with unfinished statements live on until the last is finalized,
// so a Statement may outlast its Db.
Db::~Db() { sqlite3_close_v2(db_); }

// Runs several statements in one text and stops at the first that fails. Those before it stay
// done, unless a transaction or savepoint around the call undoes them, as restore_deleted does.
Status Db::exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return fail(text);
    }
    return {};
}

Result<Statement> Db::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so `sql` need not end in a zero byte. Only the first statement in the
    // text is compiled; anything after it is ignored.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db_));
    return Statement(db_, stmt);
}

Result<int64_t> Db::number(std::string_view sql) {
    auto stmt = prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    // No row gives 0, and so does a NULL, which SQLite reads as the integer 0.
    return *row ? stmt->int64(0) : 0;
}

int64_t Db::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int64_t Db::changes() const { return sqlite3_changes64(db_); }
int64_t Db::total_changes() const { return sqlite3_total_changes64(db_); }

Result<std::optional<std::string>> Db::read_prefix(const char* table, const char* column, int64_t rowid,
                                                   size_t bytes) {
    sqlite3_blob* blob = nullptr;
    // The 0 opens the value for reading only. Reading through a blob handle takes just the bytes
    // wanted, without loading a long value whole.
    int rc = sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob);
    if (rc != SQLITE_OK) {
        sqlite3_blob_close(blob);
        // A missing row, and a NULL (which has no value to open), are no value.
        if (rc == SQLITE_ERROR) return std::optional<std::string>();
        return fail(sqlite3_errmsg(db_));
    }
    // Never asks for more than is stored, as SQLite refuses a read past the end: a limit of 2048
    // on a 300-byte value reads 300. The cut counts bytes, so it may split a character.
    std::string out(std::min<size_t>(bytes, static_cast<size_t>(sqlite3_blob_bytes(blob))), '\0');
    rc = sqlite3_blob_read(blob, out.data(), static_cast<int>(out.size()), 0);
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db_));
    return std::optional<std::string>(std::move(out));
}
std::string Db::error_text() const { return sqlite3_errmsg(db_); }

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_error_(std::move(other.bind_error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        bind_error_ = std::move(other.bind_error_);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

namespace {
// Copies the message at once, because the next SQLite call may replace it, and keeps the first
// failure when several binds fail.
void note(std::optional<std::string>& slot, sqlite3* db, int rc) {
    if (rc != SQLITE_OK && !slot) slot = sqlite3_errmsg(db);
}
}  // namespace

Statement& Statement::bind(int index, int64_t value) {
    note(bind_error_, db_, sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // A non-null pointer even for the empty text, so that it binds '' and not NULL.
    const char* data = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away before
    // step().
    note(bind_error_, db_, sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind_blob(int index, std::span<const uint8_t> bytes) {
    static const uint8_t empty = 0;
    // An empty span may have a null pointer, which would bind NULL; the static byte gives a blob
    // of length zero.
    const void* data = bytes.empty() ? &empty : bytes.data();
    note(bind_error_, db_, sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind_null(int index) {
    note(bind_error_, db_, sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    // No value binds NULL, while an empty text binds '', so the two stay distinct in the table.
    return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Error Statement::error() const { return Error{sqlite3_errmsg(db_)}; }

Result<bool> Statement::step() {
    // A statement with a failed bind does not run at all; it would otherwise run with NULL in that
    // place. The failure stands until reset().
    if (bind_error_) return fail(*bind_error_);
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message is taken before the reset, which ends the failed run and frees the statement for
    // another.
    Error e = error();
    sqlite3_reset(stmt_);
    return tl::unexpected(e);
}

Status Statement::run() {
    while (true) {
        auto r = step();
        if (!r) return tl::unexpected(r.error());
        if (!*r) return {};
    }
}

Status Statement::reset() {
    if (sqlite3_reset(stmt_) != SQLITE_OK) return tl::unexpected(error());
    // SQLite's reset alone keeps the bound values. Clearing them means each parameter must be
    // bound again, or it counts as NULL.
    sqlite3_clear_bindings(stmt_);
    bind_error_.reset();
    return {};
}

std::optional<std::string_view> Statement::text_view(int col) const {
    // The type is asked for first, because reading a number as text may convert it and change the
    // answer. The length comes after the text for the same reason: it then counts the converted
    // bytes. The view holds only until the next step(), reset() or the statement's end.
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    if (!p) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

std::optional<std::span<const uint8_t>> Statement::blob_view(int col) const {
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    // SQLite gives a null pointer for a blob of length zero. NULL was ruled out above, so this is
    // an empty value, not a missing one.
    if (!p) return std::span<const uint8_t>();
    return std::span<const uint8_t>(static_cast<const uint8_t*>(p), static_cast<size_t>(n));
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }
bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Statement::text(int col) const {
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    // NULL reads as an empty text here; text_or_null keeps them apart.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::optional<std::string> Statement::text_or_null(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
}

std::optional<int64_t> Statement::int64_or_null(int col) const {
    if (is_null(col)) return std::nullopt;
    return int64(col);
}

std::vector<uint8_t> Statement::blob(int col) const {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

std::optional<std::vector<uint8_t>> Statement::blob_or_null(int col) const {
    if (is_null(col)) return std::nullopt;
    return blob(col);
}

Result<Transaction> Transaction::begin(Db& db) {
    // DEFERRED takes no lock until the first statement that reads or writes, so a busy database
    // shows up there and not here.
    if (auto r = db.exec("BEGIN DEFERRED"); !r) return tl::unexpected(r.error());
    return Transaction(db);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_), open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() {
    if (open_) db_->exec("ROLLBACK");
}

Status Transaction::commit() {
    auto r = db_->exec("COMMIT");
    // A failed COMMIT leaves `open_` set, so it can be tried again, and otherwise the destructor
    // rolls back.
    if (r) open_ = false;
    return r;
}

}  // namespace fen
