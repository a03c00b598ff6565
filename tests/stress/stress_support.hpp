#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "store/db.hpp"

namespace fen {

// Checks that a data folder is sound: the database's own integrity check, the full-text
// index against the clips table, and every picture file's base name named by a clip row.
// Each failure is one line of the result; empty when all is well.
inline std::vector<std::string> store_faults(Db& db, const std::filesystem::path& images,
                                             bool allow_unnamed_files = false) {
    std::vector<std::string> faults;
    {
        auto st = db.prepare("PRAGMA integrity_check");
        if (!st) return {st.error().text};
        while (true) {
            auto row = st->step();
            if (!row) {
                faults.push_back(row.error().text);
                break;
            }
            if (!*row) break;
            if (st->text(0) != "ok") faults.push_back("integrity_check: " + st->text(0));
        }
    }
    if (auto r = db.exec("INSERT INTO clips_fts(clips_fts) VALUES('integrity-check')"); !r) {
        faults.push_back("full-text index: " + r.error().text);
    }
    std::set<std::string> named;
    {
        auto st = db.prepare("SELECT image FROM clips WHERE image IS NOT NULL");
        if (!st) return {st.error().text};
        while (true) {
            auto row = st->step();
            if (!row || !*row) break;
            named.insert(st->text(0));
        }
    }
    if (!allow_unnamed_files) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(images, ec)) {
            std::string file = entry.path().filename().string();
            std::string base = file.substr(0, file.find('.'));
            if (!named.count(base)) faults.push_back("picture file without its row: " + file);
        }
    }
    return faults;
}

}  // namespace fen
