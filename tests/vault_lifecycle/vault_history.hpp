#pragma once
// A history of texts, pictures and snippets and the vault commands run on it, for the tests
// of turning the vault on and off.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "capture/capture.hpp"
#include "capture/picture_capture.hpp"
#include "store/clip_row.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/vault_state.hpp"
#include "support/test_app.hpp"
#include "vault/hash.hpp"
#include "vault/record.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace fen::test {

namespace fs = std::filesystem;

inline constexpr int64_t kNow = 1'765'000'000'000;
inline constexpr const char* kPass = "correct horse";
inline constexpr const char* kEmptyTextHash = "t:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
inline const std::string kPrivateKey = "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----";

inline Status enable(TestApp& t, std::string_view pass = kPass) {
    return t.with_store([&](Store& s) { return vault_enable(s, pass); });
}
inline Status unlock(TestApp& t, std::string_view pass = kPass) {
    return t.with_store([&](Store& s) { return vault_unlock(s, pass); });
}
inline Status lock(TestApp& t) {
    return t.with_store([](Store& s) { return vault_lock(s); });
}
inline Status change(TestApp& t, std::string_view old_pass, std::string_view new_pass) {
    return t.with_store([&](Store& s) { return vault_change(s, old_pass, new_pass); });
}
inline Status disable(TestApp& t, std::string_view pass = kPass) {
    return t.with_store([&](Store& s) { return vault_disable(s, pass); });
}

inline std::string error_of(const Status& status) { return status ? std::string("(success)") : status.error().text; }

inline std::string state(TestApp& t) {
    return t.with_store([](Store& s) { return std::string(vault_state_text(vault_state(s))); });
}

inline std::optional<VaultRecord> record(TestApp& t) {
    return t.with_store([](Store& s) { return load_vault_record(s.db); });
}

inline void exec(TestApp& t, const char* sql) {
    t.with_store([&](Store& s) { ASSERT_TRUE(s.db.exec(sql)) << sql; });
}

inline Picture make_picture(uint32_t width, uint32_t height, uint8_t seed) {
    Picture p{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = static_cast<uint8_t>(i * 7 + seed * 31 + i / 97);
    return p;
}

// Every column that sealing touches, and the ones it must not.
struct ClipState {
    int64_t id;
    std::string kind;
    std::optional<std::string> text;
    std::string preview;
    std::optional<std::vector<uint8_t>> cipher;
    std::string hash;
    std::optional<std::string> image;
    int64_t bytes, lines, sensitive, created_at;
    bool operator==(const ClipState&) const = default;
};

inline std::vector<ClipState> clips(TestApp& t) {
    return t.with_store([](Store& s) {
        auto stmt = s.db.prepare(
            "SELECT id, kind, text, preview, cipher, hash, image, bytes, lines, sensitive, created_at FROM clips "
            "ORDER BY id");
        std::vector<ClipState> out;
        while (*stmt->step()) {
            out.push_back({stmt->int64(0), stmt->text(1), stmt->text_or_null(2), stmt->text(3), stmt->blob_or_null(4),
                           stmt->text(5), stmt->text_or_null(6), stmt->int64(7), stmt->int64(8), stmt->int64(9),
                           stmt->int64(10)});
        }
        return out;
    });
}

struct SnippetState {
    int64_t id;
    std::optional<std::string> body;
    std::optional<std::vector<uint8_t>> cipher;
    bool operator==(const SnippetState&) const = default;
};

inline std::vector<SnippetState> snippets(TestApp& t) {
    return t.with_store([](Store& s) {
        auto stmt = s.db.prepare("SELECT id, body, cipher FROM snippets ORDER BY id");
        std::vector<SnippetState> out;
        while (*stmt->step()) out.push_back({stmt->int64(0), stmt->text_or_null(1), stmt->blob_or_null(2)});
        return out;
    });
}

// The images folder: file name → bytes.
inline std::map<std::string, std::vector<uint8_t>> image_files(TestApp& t) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(t.data_dir() / "images")) {
        if (!entry.is_regular_file()) continue;
        auto bytes = read_file(entry.path());
        files[entry.path().filename().string()] = bytes ? *bytes : std::vector<uint8_t>{};
    }
    return files;
}

inline int64_t fts_hits(TestApp& t, const char* word) {
    return t.with_store([&](Store& s) {
        auto stmt = s.db.prepare("SELECT count(*) FROM clips_fts WHERE clips_fts MATCH ?1");
        stmt->bind(1, word);
        EXPECT_TRUE(*stmt->step());
        return stmt->int64(0);
    });
}

inline std::vector<std::string> picture_names(TestApp& t) {
    std::vector<std::string> names;
    for (const auto& c : clips(t))
        if (c.image) names.push_back(*c.image);
    return names;
}

// The PNG bytes as the detail view would read them in the current state.
inline Result<std::vector<uint8_t>> read_picture(TestApp& t, const std::string& base, PictureSize size) {
    return t.with_store([&](Store& s) { return read_picture_file(s, base, size); });
}

inline void add_snippet(TestApp& t, const char* name, const char* body) {
    t.with_store([&](Store& s) {
        auto stmt = s.db.prepare("INSERT INTO snippets(name, keyword, body, created_at) VALUES (?1, '', ?2, ?3)");
        stmt->bind(1, name).bind(2, body).bind(3, kNow);
        ASSERT_TRUE(stmt->run());
    });
}

// Texts of several kinds, a sensitive one, two pictures and two snippets, each captured at
// its own moment.
inline void fill_history(TestApp& t) {
    t.with_store([](Store& s) {
        Settings settings;
        settings.secretPolicy = "mask";
        ASSERT_TRUE(write_settings(s.db, settings));
    });
    int64_t at = kNow;
    auto text = [&](const std::string& s) {
        t.clock.fix(++at);
        ASSERT_EQ(capture_text(*t.app, s, "editor"), Outcome::Stored) << s;
    };
    auto picture = [&](const Picture& p) {
        t.clock.fix(++at);
        ASSERT_EQ(capture_picture(*t.app, p, std::nullopt), Outcome::Stored);
    };
    picture(make_picture(300, 200, 1));
    text("hello");
    text("  hello  ");
    text("\n\n  two   words  \nlast line\n");
    text("https://example.com/path?q=1");
    text(kPrivateKey);
    picture(make_picture(40, 30, 2));
    text(std::string(200, 'x') + " tail");
    add_snippet(t, "Greeting", "Dear {date}, hello");
    add_snippet(t, "Empty", "");
}

inline void expect_all_sealed(TestApp& t) {
    for (const auto& c : clips(t)) {
        EXPECT_EQ(c.text, std::nullopt) << c.id;
        EXPECT_EQ(c.preview, "") << c.id;
        EXPECT_TRUE(c.cipher) << c.id;
        EXPECT_TRUE(c.hash.starts_with("v:")) << c.id;
    }
    for (const auto& s : snippets(t)) {
        EXPECT_EQ(s.body, std::nullopt) << s.id;
        EXPECT_TRUE(s.cipher) << s.id;
    }
    for (const auto& [name, bytes] : image_files(t)) EXPECT_TRUE(name.ends_with(".png.enc")) << name;
}
}  // namespace fen::test
