#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace fen::cli {

// What `fennimar COMMAND …` asks for, read from its arguments.
enum class Action {
    Help,
    Version,
    List,
    Search,
    Get,
    Copy,
    Paste,
    Add,
    Pin,
    Unpin,
    Delete,
    Pause,
    Resume,
    Lock,
    Unlock,
    Export,
    Import,
    Snippet,
    Quit,
    // The words bash completion offers for a clip id, a folder or a snippet keyword.
    Complete,
    SyncStatus,
    SyncNow,
};

// What `fennimar __complete WHAT` lists, one a line.
enum class Completion { Ids, Folders, Keywords };

struct Request {
    Action action = Action::Help;
    // Print the command's result as the windows receive it.
    bool json = false;
    std::optional<int64_t> id;
    // The search text, the text to add, the snippet's keyword, or the file to import.
    std::optional<std::string> text;
    std::optional<uint32_t> limit;
    std::optional<std::string> kind;
    bool pinned = false;
    std::optional<std::string> folder;
    // copy --plain, paste --plain: the clip's text without its formatting.
    bool plain = false;
    // export --to FILE, as given (relative to the caller's folder).
    std::optional<std::string> to;
    Completion completion = Completion::Ids;
};

// The kind a word of `--kind` names: a kind's own name, or the window's word for it ("Colours",
// "Links", "Pictures"), in any letter case; nothing for an unknown word.
std::optional<std::string> kind_from_word(std::string_view word);

// A mistake in the arguments: what is wrong, in one sentence, and the command word it is about
// (empty when there is none yet), so that its one line of the usage can go with it.
struct UsageError {
    std::string text;
    std::string command;
};


// Reads the arguments after the program's name.
tl::expected<Request, UsageError> parse_request(const std::vector<std::string>& args);

// Whether these arguments are for the command line rather than the desktop program: a word
// in the first place, or one of the options only the command line knows.
bool is_command_line(const std::vector<std::string>& args);

}  // namespace fen::cli
