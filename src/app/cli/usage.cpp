/*
 * Holds the help text and looks up a single command's synopsis in it, so that an error message and
 * the full help share one wording. command_usage reads the text by its layout, line by line
 * through the command list, which makes the spacing and punctuation there part of how the code
 * works.
 */
#include "app/cli/usage.hpp"

#include <string_view>

namespace fen::cli {

// When editing the command list, keep what command_usage relies on: the "Commands:" heading, two
// spaces before a synopsis, deeper indentation for continuation lines, at least two spaces before
// a description on the same line, ", " only between commands, and an empty line at the end.
const char* const kUsage =
    "Usage: fennimar [--hidden | --quick | --show]\n"
    "       fennimar COMMAND [ARGUMENTS] [--json]\n"
    "\n"
    "Without a command, starts Fennimar (or brings the running one's window forward).\n"
    "A command runs in the running Fennimar, which sees its changes at once.\n"
    "\n"
    "Commands:\n"
    "  list [--limit N] [--kind KIND] [--pinned] [--folder NAME]\n"
    "                       the history, pinned clips first, then the most recently used: id, kind,\n"
    "                       age, preview\n"
    "  search TEXT [--limit N]\n"
    "                       the clips that match TEXT\n"
    "  get ID               the clip's full text, or its picture as PNG when not written to a terminal\n"
    "  copy [--plain] ID    put the clip on the clipboard (--plain: its text without formatting)\n"
    "  paste [--plain] ID   put the clip on the clipboard and paste it into the window in front\n"
    "  add [TEXT]           add TEXT (or standard input) to the history; starts Fennimar if needed.\n"
    "                       Other users can read TEXT among the process's arguments; standard input\n"
    "                       keeps it private (fennimar add < file, or a pipe)\n"
    "  pin ID, unpin ID     pin the clip, or take its pin away\n"
    "  delete ID            delete the clip\n"
    "  pause, resume        stop or restart recording copies\n"
    "  lock, unlock         lock the vault, or unlock it with its passphrase (asked at the terminal,\n"
    "                       else the first line of standard input)\n"
    "  export [--to FILE]   write the history as JSON into FILE, else into Downloads, Documents or\n"
    "                       the home folder, the first there is\n"
    "  import FILE          restore an export into the history (nothing is added twice)\n"
    "  snippet KEYWORD      expand the snippet with that keyword and copy it (\"sig\" finds \";sig\" too)\n"
    "  sync status, sync now\n"
    "                       how sync with your other computers stands, or a sync pass at once\n"
    "  quit                 end Fennimar (as Quit Fennimar in the tray menu or the window does)\n"
    "  help                 this text\n"
    "\n"
    "Options:\n"
    "  --json               print the command's result as JSON, as the windows receive it\n"
    "  --hidden             start without showing the main window\n"
    "  --quick              show or hide the quick-paste window (bind a key to \"fennimar --quick\"\n"
    "                       where the desktop keeps global shortcuts to itself, as Wayland ones do)\n"
    "  --show               show the main window\n"
    "  --help, --version    this text, or the version\n"
    "\n"
    "KIND is one of text, link, email, colour, number, code, path, picture, or the window's word\n"
    "for it (Links, Colours, File paths...).\n"
    "Exit status: 0 done, 1 the command failed, 2 a usage error, 3 Fennimar isn't running.\n";

// Gives an empty string for an empty or unlisted command, and the caller then leaves the usage
// line out.
std::string command_usage(std::string_view command) {
    // The lines of "Commands:", each starting with its synopsis ("pin ID, unpin ID").
    std::string_view usage = kUsage;
    const size_t start = usage.find("Commands:\n");
    if (start == std::string_view::npos || command.empty()) return {};
    // 10 is the length of "Commands:" with its line break.
    std::string_view rest = usage.substr(start + 10);
    // The empty line after the list starts with a line break and stops the loop, so the options
    // below are not searched.
    while (!rest.empty() && rest.front() != '\n') {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Passes over continuation lines, whose third character is a space. The length is tested
        // first so that line[2] exists.
        if (line.size() < 3 || line.substr(0, 2) != "  " || line[2] == ' ') continue;
        // Searches from 2 to get past the indentation. In "  pin ID, unpin ID     pin the clip"
        // the gap is at 18, so 16 characters are kept. Without a gap, as on the `search` line, the
        // count becomes huge and substr stops at the line's end.
        std::string_view synopsis = line.substr(2, line.find("  ", 2) - 2);
        while (!synopsis.empty()) {
            const size_t comma = synopsis.find(", ");
            std::string_view one = synopsis.substr(0, comma);
            // Compares the whole first word, so "pin" doesn't match "unpin ID". For "unpin" the
            // first part fails, the second matches, and the result is "fennimar unpin ID".
            if (one.substr(0, one.find(' ')) == command) return "fennimar " + std::string(one);
            synopsis = comma == std::string_view::npos ? std::string_view() : synopsis.substr(comma + 2);
        }
    }
    // Reached for a word the help doesn't list, such as `__complete`.
    return {};
}

}  // namespace fen::cli
