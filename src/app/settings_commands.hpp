#pragma once
#include "app/app.hpp"
#include "app/dispatch.hpp"

namespace fen {

// The app information object: settings, vault state, platform, version and data directory.
Result<ojson> app_info(App& app);

// Applies a whole new settings record: the shortcut and start at login first (a refused
// shortcut puts the old one back), then the database, then memory (the clamped values).
// Gives the app information after the change.
Result<ojson> save_settings(App& app, const Settings& settings);

// Writes the in-memory settings with `paused` replaced, then puts that copy in memory.
Status set_paused(App& app, bool paused);

}  // namespace fen
