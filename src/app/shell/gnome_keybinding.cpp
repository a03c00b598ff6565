/*
 * Stores, removes and looks up one custom keybinding in GNOME's settings. The keybinding lives in
 * two places: an entry with its name, command and key at a fixed path, and a shared list of paths
 * that says which entries exist. Changes touch both and are then synced, while the lookup reads
 * only the list. Every public function first checks that the schemas are installed.
 */
#include "app/shell/gnome_keybinding.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

namespace fen {
namespace {

constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// Identifies the entry in all three public functions. With another path, a keybinding stored
// earlier would no longer be found or removed.
constexpr const char* kEntryPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/fennimar-quick/";

// GSettings ends the whole program when asked for a schema that is not installed, so this has to
// come before any g_settings_new call.
bool schemas_installed() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    GSettingsSchema* list = g_settings_schema_source_lookup(source, kListSchema, TRUE);
    GSettingsSchema* entry = g_settings_schema_source_lookup(source, kEntrySchema, TRUE);
    const bool both = list && entry;
    if (list) g_settings_schema_unref(list);
    if (entry) g_settings_schema_unref(entry);
    return both;
}

std::vector<std::string> entry_paths(GSettings* settings) {
    std::vector<std::string> paths;
    gchar** list = g_settings_get_strv(settings, "custom-keybindings");
    for (gchar** at = list; at && *at; ++at) paths.emplace_back(*at);
    g_strfreev(list);
    return paths;
}

Status set_entry_paths(GSettings* settings, const std::vector<std::string>& paths) {
    std::vector<const char*> list;
    for (const auto& path : paths) list.push_back(path.c_str());
    // GSettings expects a null-terminated array. The pointers borrow from paths, which must stay
    // unchanged until the call returns.
    list.push_back(nullptr);
    if (!g_settings_set_strv(settings, "custom-keybindings", list.data())) {
        return fail("GNOME's keyboard settings could not be changed");
    }
    return {};
}

Status missing() {
    return fail("GNOME's keyboard settings are not installed (gnome-settings-daemon)");
}

}  // namespace

Status set_gnome_keybinding(const std::string& accelerator, const std::filesystem::path& program) {
    if (!schemas_installed()) return missing();
    // The command is parsed as a shell would: the program's path quoted, whatever it holds.
    gchar* quoted = g_shell_quote(program.c_str());
    // A program at /opt/my app/fennimar becomes '/opt/my app/fennimar' --quick, so the space does
    // not split the path.
    const std::string command = std::string(quoted) + " --quick";
    g_free(quoted);
    // The entry is filled in before its path is listed, so the list does not name an entry that is
    // still empty.
    GSettings* entry = g_settings_new_with_path(kEntrySchema, kEntryPath);
    g_settings_set_string(entry, "name", "Fennimar quick paste");
    g_settings_set_string(entry, "command", command.c_str());
    g_settings_set_string(entry, "binding", accelerator.c_str());
    g_object_unref(entry);
    GSettings* list = g_settings_new(kListSchema);
    auto paths = entry_paths(list);
    Status stored = {};
    // On an update the path is already listed, and adding it again would make a duplicate.
    // Otherwise it goes at the end, after the user's other keybindings.
    if (std::find(paths.begin(), paths.end(), kEntryPath) == paths.end()) {
        paths.emplace_back(kEntryPath);
        stored = set_entry_paths(list, paths);
    }
    g_object_unref(list);
    // Written now, not when the process next goes idle: the user may try the key at once.
    g_settings_sync();
    return stored;
}

Status remove_gnome_keybinding() {
    if (!schemas_installed()) return missing();
    GSettings* list = g_settings_new(kListSchema);
    auto paths = entry_paths(list);
    const auto kept = std::erase(paths, std::string(kEntryPath));
    // The list is written back only if the path was in it. The entry's values are reset below
    // either way, which also clears an entry that was no longer listed.
    Status stored = kept ? set_entry_paths(list, paths) : Status{};
    g_object_unref(list);
    GSettings* entry = g_settings_new_with_path(kEntrySchema, kEntryPath);
    for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry, key);
    g_object_unref(entry);
    g_settings_sync();
    return stored;
}

bool has_gnome_keybinding() {
    if (!schemas_installed()) return false;
    GSettings* list = g_settings_new(kListSchema);
    auto paths = entry_paths(list);
    g_object_unref(list);
    // Only the list decides: values left at the path without being listed do not count as a
    // keybinding.
    return std::find(paths.begin(), paths.end(), kEntryPath) != paths.end();
}

}  // namespace fen
