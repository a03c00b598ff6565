#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace fen {

class Statement;

// One SQLite connection. Errors are the database's own text (sqlite3_errmsg).
class Db {
public:
    // Opens read-write, creating the file when missing, with SQLite's own mutex off
    // (every use is serialised by the store lock).
    static Result<Db> open(const std::string& path);

    Db() = default;
    Db(Db&& other) noexcept;
    Db& operator=(Db&& other) noexcept;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    // Runs a batch of statements that bind nothing.
    Status exec(const char* sql);
    // Prepares one statement.
    Result<Statement> prepare(std::string_view sql);
    // The first column of the first row of a statement that binds nothing, as an integer (a
    // count, a pragma's value); 0 when there is no row.
    Result<int64_t> number(std::string_view sql);
    int64_t last_insert_rowid() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t changes() const;
    // Rows changed by every statement since the connection opened.
    int64_t total_changes() const;
    // The first `bytes` bytes at most of a text or blob in table.column of `rowid` in the main
    // database, read without the rest (SQLite's incremental I/O); none for a missing row or a
    // NULL. A long value's other pages are never read.
    Result<std::optional<std::string>> read_prefix(const char* table, const char* column, int64_t rowid,
                                                   size_t bytes);
    std::string error_text() const;
    sqlite3* handle() const { return db_; }

private:
    explicit Db(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

// A prepared statement; parameters are numbered from 1 as in "?1".
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind_blob(int index, std::span<const uint8_t> bytes);
    Statement& bind_null(int index);
    Statement& bind(int index, const std::optional<std::string>& text);
    Statement& bind(int index, std::nullptr_t) { return bind_null(index); }

    // Steps once: true with a row ready, false when done.
    Result<bool> step();
    // Steps to the end, for statements that return no rows.
    Status run();
    Status reset();

    int parameter_count() const;
    bool is_null(int col) const;
    int64_t int64(int col) const;
    std::string text(int col) const;
    std::optional<std::string> text_or_null(int col) const;
    // The column's text or bytes without a copy; valid until the next step, reset or read of
    // the same column in another form. None for NULL.
    std::optional<std::string_view> text_view(int col) const;
    std::optional<std::span<const uint8_t>> blob_view(int col) const;
    std::optional<int64_t> int64_or_null(int col) const;
    std::vector<uint8_t> blob(int col) const;
    std::optional<std::vector<uint8_t>> blob_or_null(int col) const;

private:
    friend class Db;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Error error() const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    // The first binding failure, reported by the next step.
    std::optional<std::string> bind_error_;
};

// BEGIN DEFERRED in the constructor; rolls back in the destructor unless committed.
class Transaction {
public:
    static Result<Transaction> begin(Db& db);
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();
    Status commit();

private:
    explicit Transaction(Db& db) : db_(&db) {}
    Db* db_;
    bool open_ = true;
};

}  // namespace fen
