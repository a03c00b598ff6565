#pragma once

namespace fen {

// How far the StatusNotifierItem's registration with the session's watcher has come.
enum class Registration { Unasked, Pending, Done, Failed };

// What the tray icon can reach at a given moment.
struct TrayLinks {
    bool session_bus = false;  // the item and its menu are exported on the session bus
    bool x11_display = false;  // an XEmbed system-tray icon can be made
    bool watcher = false;      // org.kde.StatusNotifierWatcher has an owner
    Registration registration = Registration::Unasked;
};

// The kind of icon the user sees; Waiting while neither kind can show (waiting for a tray).
enum class TrayKind { Waiting, StatusNotifierItem, XEmbed };

// The StatusNotifierItem while a watcher has it (or is taking it), else the XEmbed icon on X11.
TrayKind shown_tray_kind(const TrayLinks& links);

// Whether any kind of tray icon can be set up at all.
bool tray_possible(const TrayLinks& links);

}  // namespace fen
