#pragma once
// Helpers for tests that need clip rows of a given shape without going through capture.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/preview.hpp"
#include "store/store.hpp"
#include "support/vault_key.hpp"
#include "vault/sealed.hpp"

namespace fen::fixture {

constexpr int64_t kNow = 1'765'000'000'000;

struct NewClip {
    // The text; for a picture ("image") the preview, such as "Picture 10×10".
    std::string text;
    bool sensitive = false;
    bool pinned = false;
    std::optional<int64_t> folder{};
    int64_t used_at = kNow;
    std::string kind = "text";
};

// Inserts a clip as capture would store it, sealed while a key is in the slot.
inline int64_t insert_clip(Store& s, const NewClip& c) {
    static int serial = 0;
    auto stmt = s.db.prepare(
        "INSERT INTO clips(kind, text, preview, cipher, bytes, hash, created_at, used_at, pinned, folder_id, sensitive) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8, ?9, ?10)");
    EXPECT_TRUE(stmt) << stmt.error().text;
    bool picture = c.kind == "image";
    std::string preview = picture ? c.text : make_preview(c.text, kPreviewChars);
    stmt->bind(1, c.kind);
    if (s.key.full()) {
        stmt->bind_null(2).bind(3, "").bind_blob(4, seal_content(s.key.key(), picture ? "" : c.text, preview));
    } else {
        if (picture) {
            stmt->bind_null(2);
        } else {
            stmt->bind(2, c.text);
        }
        stmt->bind(3, preview).bind_null(4);
    }
    stmt->bind(5, static_cast<int64_t>(c.text.size()))
        .bind(6, "h" + std::to_string(++serial))
        .bind(7, c.used_at)
        .bind(8, int64_t{c.pinned})
        .bind(10, int64_t{c.sensitive});
    if (c.folder) {
        stmt->bind(9, *c.folder);
    } else {
        stmt->bind_null(9);
    }
    auto r = stmt->run();
    EXPECT_TRUE(r) << r.error().text;
    return s.db.last_insert_rowid();
}

inline int64_t insert_folder(Store& s, const std::string& name) {
    auto stmt = s.db.prepare("INSERT INTO folders(name, color) VALUES (?1, '#888888')");
    stmt->bind(1, name);
    EXPECT_TRUE(stmt->run());
    return s.db.last_insert_rowid();
}

// The ids of the rows a condition selects, in id order, e.g. "1,3".
inline std::string ids_where(Store& s, const std::string& condition) {
    auto stmt = s.db.prepare("SELECT coalesce(group_concat(id), '') FROM (SELECT id FROM clips WHERE " + condition +
                             " ORDER BY id)");
    EXPECT_TRUE(stmt) << stmt.error().text;
    EXPECT_TRUE(*stmt->step());
    return stmt->text(0);
}

}  // namespace fen::fixture
