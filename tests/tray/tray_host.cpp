// A stand-in for the desktop program in the tray icon's protocol tests: it shows the tray icon
// with the menu it reads on standard input and reports what the tray asks of it on standard output.
//
// Input lines:  "menu " followed by the menu as tray_menu_json writes it; "look recording",
//               "look paused" or "look locked".
// Output lines: "ready", "activate", "chosen {id}", or "failed {error}" (exit code 1).
#include <gtk/gtk.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/tray_icon.hpp"

namespace {

std::unique_ptr<fen::TrayIcon> tray;

void say(const std::string& line) {
    std::cout << line << std::endl;
}

std::vector<fen::MenuEntry> parse_menu(const std::string& text) {
    std::vector<fen::MenuEntry> menu;
    for (const auto& j : nlohmann::json::parse(text)) {
        fen::MenuEntry entry;
        entry.id = j.value("id", "");
        entry.label = j.value("label", "");
        std::string kind = j.value("kind", "item");
        entry.kind = kind == "check"       ? fen::MenuEntry::Kind::Check
                     : kind == "separator" ? fen::MenuEntry::Kind::Separator
                                           : fen::MenuEntry::Kind::Item;
        entry.checked = j.value("checked", false);
        entry.enabled = j.value("enabled", true);
        menu.push_back(std::move(entry));
    }
    return menu;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    std::string text(line ? line : "");
    g_free(line);
    if (text.rfind("menu ", 0) == 0) {
        tray->set_menu(parse_menu(text.substr(5)));
        say("menu set");
    } else if (text.rfind("look ", 0) == 0) {
        const std::string look = text.substr(5, text.find_last_not_of("\n") - 4);
        tray->set_look(look == "paused"   ? fen::TrayLook::Paused
                       : look == "locked" ? fen::TrayLook::Locked
                                          : fen::TrayLook::Recording);
        say("look set");
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    std::string first;
    std::getline(std::cin, first);
    if (first.rfind("menu ", 0) != 0) {
        say("failed the first line must be the menu");
        return 1;
    }
    auto created = fen::create_tray_icon(parse_menu(first.substr(5)),
                                         {[] { say("activate"); }, [](const std::string& id) { say("chosen " + id); }, {}});
    if (!created) {
        say("failed " + created.error().text);
        return 1;
    }
    tray = std::move(*created);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_input, nullptr);
    say("ready");
    gtk_main();
    tray.reset();
    return 0;
}
