#include "app/settings_commands.hpp"
#include "app/watcher.hpp"

#include "ocr/language_packs.hpp"
#include "platform/platform.hpp"
#include "store/picture_text.hpp"
#include "store/vault_state.hpp"

namespace fen {

namespace {

Result<Settings> current_settings(App& app) {
    auto guard = app.settings.lock();
    if (!guard) return tl::unexpected(guard.error());
    return **guard;
}

Status replace_settings(App& app, Settings settings) {
    bool resumes = false;
    if (auto guard = app.settings.lock()) resumes = (*guard)->paused && !settings.paused;
    // Before the watcher can see recording on: a copy right after the answer is then recorded.
    if (resumes) note_recording_resumed(app);
    auto guard = app.settings.lock();
    if (!guard) return tl::unexpected(guard.error());
    **guard = std::move(settings);
    return {};
}

// What this desktop really does for quick paste: whether Enter pastes, and which keys open the
// quick window and how they were bound.
ojson desktop_info(App& app, const ojson& gnome) {
    const std::string_view desktop = app.platform.desktop;
    BoundShortcut bound = app.shell.bound_shortcut();
    bool paste = app.platform.can_paste;
    if (desktop == "gnome") {
        // On GNOME's Wayland the X11 grab sees the keys only while an X11 window has the focus:
        // the shell's extension binds them and types, or GNOME's custom keybinding opens the
        // window (and Enter then only copies).
        const bool extension = gnome.is_object() && gnome.value("paste", false);
        paste = extension;
        if (bound.how != "gnome-extension") bound = {};
        if (!extension && gnome.is_object() && gnome.value("customKeybinding", false)) {
            if (auto guard = app.settings.lock()) bound = {(*guard)->shortcut, "gnome-keybinding"};
        }
    }
    if (bound.how.empty()) {
        // Where the program binds nothing itself, wlroots compositors bind keys in their own
        // configuration to "fennimar --quick"; the program cannot know which.
        const bool compositor = desktop == "sway" || desktop == "wayland";
        bound = {"", compositor ? "compositor" : "none"};
    }
    ojson info;
    info["name"] = desktop;
    info["paste"] = paste;
    info["shortcut"] = bound.keys;
    info["shortcutHow"] = bound.how;
    return info;
}

}  // namespace

Result<ojson> app_info(App& app) {
    auto settings = current_settings(app);
    if (!settings) return tl::unexpected(settings.error());
    VaultState state = with_store(app, [](Store& s) { return vault_state(s); });
    ojson info;
    info["settings"] = settings_to_json(*settings);
    info["vault"] = vault_state_text(state);
    info["platform"] = platform_name();
    info["session"] = app.platform.session;
    // GNOME's state, asked of the shell once for both.
    ojson gnome = app.shell.gnome_info();
    info["desktop"] = desktop_info(app, gnome);
    // Windows, and a compositor that does not share it, have no primary selection to keep.
    info["primarySelection"] = app.platform.clipboard.primary_selection() != nullptr;
    // Whether the keystroke of a paste can suit the program in front (Ctrl+Shift+V in terminals).
    info["windowInFront"] = app.platform.knows_window_in_front;
    // Whether "Start at login" works by itself, or the user adds a line to the session's config.
    info["autostart"] = app.platform.runs_autostart;
    info["version"] = FENNIMAR_VERSION;
    info["dataDir"] = app.data_dir.string();
    // The languages the words in pictures can be recognised in.
    info["textLanguagePacks"] = installed_language_packs(language_pack_dir());
    if (!gnome.is_null()) info["gnome"] = std::move(gnome);
    return info;
}

Result<ojson> save_settings(App& app, const Settings& wanted) {
    auto current = current_settings(app);
    if (!current) return tl::unexpected(current.error());
    if (wanted.shortcut != current->shortcut) {
        if (auto r = app.shell.register_shortcut(wanted.shortcut); !r) {
            (void)app.shell.register_shortcut(current->shortcut);
            return tl::unexpected(r.error());
        }
    }
    if (wanted.launchAtLogin != current->launchAtLogin) {
        if (auto r = app.shell.set_launch_at_login(wanted.launchAtLogin); !r) {
            return fail("Couldn't change start-up setting: " + r.error().text);
        }
    }
    if (auto r = with_store(app, [&](Store& s) { return write_settings(s.db, wanted); }); !r) {
        return tl::unexpected(r.error());
    }
    // Switched off, recognition leaves no text behind; in other languages, every picture is
    // read again. A recognition running meanwhile finds the new settings when it would write.
    Settings clamped = clamp_settings(wanted);
    if (!clamped.findTextInPictures || clamped.textLanguages != current->textLanguages) {
        if (auto r = with_store(app, [](Store& s) { return remove_picture_texts(s); }); !r) {
            return tl::unexpected(r.error());
        }
    }
    {
        // Store lock first, then the settings lock, so memory holds exactly what was stored.
        auto store = app.store.lock();
        Settings stored = load_settings(store->db);
        if (auto r = replace_settings(app, std::move(stored)); !r) return tl::unexpected(r.error());
    }
    return app_info(app);
}

Status set_paused(App& app, bool paused) {
    auto copy = current_settings(app);
    if (!copy) return tl::unexpected(copy.error());
    copy->paused = paused;
    if (auto r = with_store(app, [&](Store& s) { return write_settings(s.db, *copy); }); !r) return r;
    return replace_settings(app, std::move(*copy));
}

void add_settings_commands(CommandTable& table) {
    table["app_info"] = {[](App& app, const Args&) -> Result<Done> {
                             auto info = app_info(app);
                             if (!info) return tl::unexpected(info.error());
                             return Done{std::move(*info), {}};
                         },
                         {}};
    table["save_settings"] = {[](App& app, const Args& args) -> Result<Done> {
                                  auto raw = args.value("settings");
                                  if (!raw) return tl::unexpected(raw.error());
                                  auto settings = settings_from_json(*raw);
                                  if (!settings) return tl::unexpected(args.invalid("settings", settings.error().text));
                                  auto info = save_settings(app, *settings);
                                  if (!info) return tl::unexpected(info.error());
                                  return Done{std::move(*info), {}};
                              },
                              {kStateChanged},
                              TrayRefresh::BeforeEvents};
    // GNOME's Wayland session without the shell extension: turning it on, and meanwhile the
    // shortcut as one of GNOME's custom keybindings. Both answer with the new app_info.
    table["gnome_enable_extension"] = {[](App& app, const Args&) -> Result<Done> {
                                           if (auto r = app.shell.enable_gnome_extension(); !r) return tl::unexpected(r.error());
                                           auto info = app_info(app);
                                           if (!info) return tl::unexpected(info.error());
                                           return Done{std::move(*info), {}};
                                       },
                                       {kStateChanged}};
    table["gnome_keybinding"] = {[](App& app, const Args& args) -> Result<Done> {
                                     auto on = args.boolean("on");
                                     if (!on) return tl::unexpected(on.error());
                                     if (auto r = app.shell.set_gnome_keybinding(*on); !r) return tl::unexpected(r.error());
                                     auto info = app_info(app);
                                     if (!info) return tl::unexpected(info.error());
                                     return Done{std::move(*info), {}};
                                 },
                                 {kStateChanged}};
    table["set_paused"] = {[](App& app, const Args& args) -> Result<Done> {
                               auto paused = args.boolean("paused");
                               if (!paused) return tl::unexpected(paused.error());
                               if (auto r = set_paused(app, *paused); !r) return tl::unexpected(r.error());
                               return Done{nullptr, {}};
                           },
                           {kStateChanged},
                           TrayRefresh::BeforeEvents};
}

}  // namespace fen
