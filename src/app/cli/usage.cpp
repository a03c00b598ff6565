#include "app/cli/usage.hpp"

namespace fen::cli {

const char* const kUsage =
    "Usage: fennimar [--hidden | --quick | --show]\n"
    "       fennimar COMMAND [ARGUMENTS] [--json]\n"
    "\n"
    "Without a command, starts Fennimar (or brings the running one's window forward).\n"
    "A command runs in the running Fennimar, which sees its changes at once.\n"
    "\n"
    "Commands:\n"
    "  list [--limit N] [--kind KIND] [--pinned] [--folder NAME]\n"
    "                       the history, most recently used first: id, kind, age, preview\n"
    "  search TEXT [--limit N]\n"
    "                       the clips that match TEXT\n"
    "  get ID               the clip's full text, or its picture as PNG when not written to a terminal\n"
    "  copy ID              put the clip on the clipboard\n"
    "  paste ID             put the clip on the clipboard and paste it into the window in front\n"
    "  add [TEXT]           add TEXT (or standard input) to the history; starts Fennimar if needed\n"
    "  pin ID, unpin ID     pin the clip, or take its pin away\n"
    "  delete ID            delete the clip\n"
    "  pause, resume        stop or restart recording copies\n"
    "  lock, unlock         lock the vault, or unlock it with its passphrase (asked at the terminal,\n"
    "                       else the first line of standard input)\n"
    "  export [--to FILE]   write the history as JSON (into Downloads unless FILE is given)\n"
    "  snippet KEYWORD      expand the snippet with that keyword and copy it\n"
    "\n"
    "Options:\n"
    "  --json               print the command's result as JSON, as the windows receive it\n"
    "  --hidden             start without showing the main window\n"
    "  --quick              show or hide the quick-paste window\n"
    "  --show               show the main window\n"
    "  --help, --version    this text, or the version\n"
    "\n"
    "KIND is one of text, link, email, color, number, code, path, image.\n"
    "Exit status: 0 done, 1 the command failed, 2 a usage error, 3 Fennimar isn't running.\n";

}  // namespace fen::cli
