// The four threads of the running program at once: the watcher polling a clipboard that
// changes on every poll, the front end's commands, retention under a moving clock, and sync
// passes with another computer writing into the same sync folder.
// Bounded iterations; at the end the store must be sound and no thread may have met a
// poisoned lock or a database error.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/watcher.hpp"
#include "capture/capture.hpp"
#include "capture/retention.hpp"
#include "store/erasure.hpp"
#include "sync/pass.hpp"
#include "stress/stress_support.hpp"
#include "support/dispatch_app.hpp"

namespace fen {
namespace {

using json = nlohmann::json;
constexpr int64_t kStart = 1'765'000'000'000;
constexpr const char* kPassphrase = "stress passphrase";

Picture pattern_picture(int seed) {
    Picture p{6, 4, std::vector<uint8_t>(6 * 4 * 4)};
    for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    return p;
}

std::string clip_text(int i) {
    switch (i % 5) {
        case 0: return "stress note " + std::to_string(i) + " alpha";
        case 1: return "https://example.com/item/" + std::to_string(i);
        case 2: return "int f" + std::to_string(i) + "() {\n    return " + std::to_string(i) + ";\n}\n";
        case 3: return "Grüße " + std::to_string(i) + " beta straße";
        default: return "  " + std::to_string(i * 17) + "  ";
    }
}

// Error texts a command may meet here without anything being wrong: the clip it names was
// deleted by another thread in between, or the vault is locked.
bool is_expected_error(const std::string& text) {
    for (const char* bad : {"poisoned", "database", "malformed", "disk", "constraint", "SQL", "locked"}) {
        if (text.find(bad) != std::string::npos) return false;
    }
    return true;
}

struct Faults {
    std::mutex mutex;
    std::set<std::string> unexpected;
    std::set<std::string> expected;
    void note(const std::string& where, const std::string& text) {
        std::lock_guard lock(mutex);
        (is_expected_error(text) ? expected : unexpected).insert(where + ": " + text);
    }
};

TEST(Stress, WatcherCommandsAndRetentionTogetherLeaveASoundStore) {
    DispatchApp d(kStart);
    {
        auto s = d.app->store.lock();
        s->m_cost = 8;  // the lowest Argon2id costs: the test is about locking, not key strength
        s->t_cost = 1;
    }
    // Small limits, so that retention deletes while the others work.
    d.ok("save_settings", {{"settings", {{"maxItems", 40}, {"keepDays", 1}, {"secretPolicy", "mask"}}}});

    // Another computer sharing a sync folder with this one.
    DispatchApp other(kStart);
    const auto folder = d.dir.path() / "Sync";
    std::filesystem::create_directories(folder);
    d.ok("sync_enable", {{"folder", folder.string()}, {"passphrase", "stress sync passphrase"}});
    other.ok("sync_enable", {{"folder", folder.string()}, {"passphrase", "stress sync passphrase"}});

    Faults faults;
    std::atomic<int> failed_captures{0};
    std::atomic<int> stored{0};
    std::atomic<bool> vault_on{false};

    std::thread watcher_thread([&] {
        Watcher watcher(*d.app);
        for (int i = 0; i < 600; ++i) {
            if (i % 9 == 4) {
                d.sim.clipboard.copy_elsewhere(std::nullopt, pattern_picture(i), {}, std::string("paint"));
            } else if (i % 23 == 11) {
                d.sim.clipboard.copy_elsewhere("AKIAIOSFODNN7EXAMPL" + std::to_string(i % 10), std::nullopt, {},
                                               std::string("terminal"));
            } else {
                d.sim.clipboard.copy_elsewhere(clip_text(i), std::nullopt, {}, std::string("editor"));
            }
            auto outcome = watcher.poll();
            if (outcome == Outcome::Failed) ++failed_captures;
            if (outcome == Outcome::Stored) ++stored;
            if (i % 50 == 0) std::this_thread::yield();
        }
    });

    std::thread command_thread([&] {
        auto call = [&](const char* name, const json& args) -> std::optional<ojson> {
            auto r = d.call(name, args);
            if (!r) {
                faults.note(name, r.error().text);
                return std::nullopt;
            }
            return *r;
        };
        for (int round = 0; round < 120; ++round) {
            std::vector<int64_t> ids;
            if (auto list = call("list_clips", {{"query", json::object()}}); list && list->is_array()) {
                for (const auto& row : *list) ids.push_back(row["id"].get<int64_t>());
            }
            call("list_clips", {{"query", {{"text", round % 2 ? "stress alpha" : "straße"}}}});
            if (!ids.empty()) {
                int64_t id = ids[round % ids.size()];
                call("copy_clip", {{"id", id}, {"paste", false}});
                call("pin_clips", {{"ids", {id}}, {"pinned", round % 3 == 0}});
                call("clip_detail", {{"id", ids.back()}, {"full", true}});
                if (round % 4 == 1) call("delete_clips", {{"ids", {ids.back()}}});
            }
            if (round == 20) vault_on = call("vault_enable", {{"passphrase", kPassphrase}}).has_value();
            if (vault_on && round > 20 && round % 10 == 5) call("vault_lock", json::object());
            if (vault_on && round > 20 && round % 10 == 8) call("vault_unlock", {{"passphrase", kPassphrase}});
            if (round % 15 == 7) {
                call("save_settings", {{"settings", {{"maxItems", 30 + round % 20},
                                                     {"keepDays", 1},
                                                     {"captureImages", round % 30 != 7},
                                                     {"secretPolicy", "mask"}}}});
            }
        }
    });

    std::thread retention_thread([&] {
        // Twenty minutes a pass: the age rule (one day) and sensitive expiry both come into play.
        for (int pass = 1; pass <= 150; ++pass) {
            d.clock.fix(kStart + pass * 20 * 60'000);
            (void)retention_pass(*d.app);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::thread sync_thread([&] {
        for (int pass = 0; pass < 60; ++pass) {
            (void)capture_text(*other.app, "from the other computer " + std::to_string(pass), std::nullopt);
            if (auto r = sync_pass(other.app->store, other.app->clock, other.app->sync); !r) {
                faults.note("the other computer's sync pass", r.error().text);
            }
            if (auto r = sync_pass(d.app->store, d.app->clock, d.app->sync); !r) faults.note("sync pass", r.error().text);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    watcher_thread.join();
    command_thread.join();
    retention_thread.join();
    sync_thread.join();

    EXPECT_TRUE(vault_on);
    EXPECT_EQ(failed_captures, 0);
    // Retention may have emptied the history by the end (its clock runs two days ahead), so
    // what shows the watcher worked is what it stored on the way.
    EXPECT_GT(stored, 0);
    EXPECT_TRUE(faults.unexpected.empty()) << [&] {
        std::string all;
        for (const auto& f : faults.unexpected) all += f + "\n";
        return all;
    }();
    // Locks are still usable afterwards: nothing was poisoned.
    ASSERT_TRUE(d.app->settings.lock().has_value());
    ASSERT_TRUE(d.app->slot.lock().has_value());
    d.ok("list_clips", {{"query", json::object()}});

    d.with_store([&](Store& s) {
        // What the erasure in the background had still to do (the deleted pictures' files go
        // with it), as the programs' end does it.
        EXPECT_TRUE(erase_everything_now(s));
        auto found = store_faults(s.db, s.images);
        EXPECT_TRUE(found.empty()) << [&] {
            std::string all;
            for (const auto& f : found) all += f + "\n";
            return all;
        }();
        // With the vault on, every clip row is sealed.
        auto st = s.db.prepare("SELECT COUNT(*) FROM clips WHERE cipher IS NULL");
        ASSERT_TRUE(st && st->step().value_or(false));
        EXPECT_EQ(st->int64(0), 0);
    });
}

}  // namespace
}  // namespace fen
