#pragma once
#include <memory>

#include "app/app.hpp"
#include "app/sim_shell.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/temp_dir.hpp"

namespace fen {

// An App over a fresh data directory, the simulated platform and shell, and a fixed clock.
struct TestApp {
    TempDir dir;
    Clock clock;
    RecordingEvents events;
    SimShell shell;
    SimPlatform sim;
    std::unique_ptr<App> app;

    explicit TestApp(int64_t now = 1'765'000'000'000) {
        clock.fix(now);
        auto store = open_store(dir.path() / "data");
        if (!store) throw std::runtime_error(store.error().text);
        Settings settings = load_settings((*store)->db);
        app = std::make_unique<App>(std::move(*store), settings, clock, events, shell, sim.platform());
    }

    // Runs `f(store)` under the store lock.
    template <class F>
    auto with_store(F&& f) {
        auto guard = app->store.lock();
        return f(*guard);
    }

    // Argon2id at its smallest, for tests that turn the vault on but are not about its cost.
    void use_cheapest_vault_costs() {
        with_store([](Store& s) {
            s.m_cost = 8;
            s.t_cost = 1;
        });
    }

    // One integer from a query, for assertions.
    int64_t scalar(const char* sql) {
        return with_store([&](Store& s) {
            auto stmt = s.db.prepare(sql);
            if (!stmt) throw std::runtime_error(stmt.error().text);
            auto row = stmt->step();
            if (!row || !*row) throw std::runtime_error(std::string("no row for ") + sql);
            return stmt->int64(0);
        });
    }

    std::filesystem::path data_dir() const { return dir.path() / "data"; }
};

}  // namespace fen
