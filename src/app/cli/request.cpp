/*
 * Turns the arguments after the program's name into a checked Request, or into a UsageError that
 * says what is wrong. Tables describe the command words, the options with values and the kind
 * names, and read_request works from them in two passes: it first collects words and options in
 * whatever order they come, then checks them against the command's row. The first mistake ends the
 * reading. parse_request wraps this and, on failure, scans the arguments again with command_word
 * to name the command concerned, so both scans must agree on what counts as an option's value.
 */
#include "app/cli/request.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

namespace fen::cli {
namespace {

// How each command word reads its arguments.
enum class Operand { None, Id, OptionalText, Text, Keyword, Completion, File, SyncStep };
// Separate bits, so a command's `takes` is a sum of them and read_request can gather the options
// it saw in one number. --json, --help and --version have no bit, because they aren't checked
// against the command.
enum Takes : unsigned { kNone = 0, kLimit = 1, kKind = 2, kPinned = 4, kFolder = 8, kTo = 16, kPlain = 32 };

struct Word {
    std::string_view name;
    Action action;
    Operand operand;
    unsigned takes;
};

// Adding a command means a row here; its operand picks the check at the end of read_request. The
// action of `sync` is only a start, since its operand decides between SyncStatus and SyncNow.
constexpr std::array kWords = {
    Word{"list", Action::List, Operand::None, kLimit | kKind | kPinned | kFolder},
    Word{"search", Action::Search, Operand::Text, kLimit},
    Word{"get", Action::Get, Operand::Id, kNone},
    Word{"copy", Action::Copy, Operand::Id, kPlain},
    Word{"paste", Action::Paste, Operand::Id, kPlain},
    Word{"add", Action::Add, Operand::OptionalText, kNone},
    Word{"pin", Action::Pin, Operand::Id, kNone},
    Word{"unpin", Action::Unpin, Operand::Id, kNone},
    Word{"delete", Action::Delete, Operand::Id, kNone},
    Word{"pause", Action::Pause, Operand::None, kNone},
    Word{"resume", Action::Resume, Operand::None, kNone},
    Word{"lock", Action::Lock, Operand::None, kNone},
    Word{"unlock", Action::Unlock, Operand::None, kNone},
    Word{"export", Action::Export, Operand::None, kTo},
    Word{"import", Action::Import, Operand::File, kNone},
    Word{"snippet", Action::Snippet, Operand::Keyword, kNone},
    Word{"quit", Action::Quit, Operand::None, kNone},
    Word{"sync", Action::SyncStatus, Operand::SyncStep, kNone},
    Word{"help", Action::Help, Operand::None, kNone},
    // For bash completion only; not in the usage.
    Word{"__complete", Action::Complete, Operand::Completion, kNone},
};

// Each kind with the words people use for it: its own name and the window's ("Colour",
// "Colours", "Pictures"), compared in lower case.
struct KindWords {
    std::string_view kind;
    // Unused places stay empty, and kind_from_word has to skip them. Words must be in lower case
    // here, as only the typed word is lowered.
    std::array<std::string_view, 4> words;
};
constexpr std::array kKindWords = {
    KindWords{"text", {"text", "texts"}},
    KindWords{"link", {"link", "links"}},
    KindWords{"email", {"email", "emails"}},
    KindWords{"color", {"color", "colors", "colour", "colours"}},
    KindWords{"number", {"number", "numbers"}},
    KindWords{"code", {"code"}},
    KindWords{"path", {"path", "paths", "file path", "file paths"}},
    KindWords{"image", {"image", "images", "picture", "pictures"}},
    KindWords{"files", {"files", "copied files"}},
};

constexpr std::array<std::pair<std::string_view, Completion>, 3> kCompletions = {
    std::pair{"ids", Completion::Ids}, std::pair{"folders", Completion::Folders},
    std::pair{"keywords", Completion::Keywords}};

struct ValueOption {
    std::string_view name;
    // Serves twice: as the bit recorded in `given` and as the case that stores the value. A new
    // option needs its own case in read_request, or its value is dropped by the default.
    Takes flag;
};
constexpr std::array kValueOptions = {ValueOption{"--limit", kLimit}, ValueOption{"--kind", kKind},
                                      ValueOption{"--folder", kFolder}, ValueOption{"--to", kTo}};

// Leaves the command empty; parse_request fills it in afterwards.
tl::unexpected<UsageError> usage(std::string text) { return tl::unexpected(UsageError{std::move(text), {}}); }

// The pointer leads into the constant table, so it stays valid for the whole run. Null means no
// such command; letter case counts.
const Word* find_word(std::string_view name) {
    for (const auto& w : kWords) {
        if (w.name == name) return &w;
    }
    return nullptr;
}

// Plain decimal digits only: no sign, no spaces, no exponent.
template <class T>
std::optional<T> whole_number(std::string_view text) {
    // Checked before from_chars, which would take a minus sign for a signed type: "-5" must not
    // become an id.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for T ends here: 4294967296 is all digits but doesn't fit uint32_t, so it
    // gives nothing rather than a wrapped value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lets a text be typed without quotes: `add two words` arrives as two operands and becomes "two
// words".
std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// True for an empty text as well, since nothing is found in it.
bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// The command word among the arguments, skipping the values of options, as the reading does.
const Word* command_word(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" the next argument is the command even if it starts with a dash.
        if (arg == "--") return i + 1 < args.size() ? find_word(args[i + 1]) : nullptr;
        if (arg.size() < 2 || arg[0] != '-') return find_word(arg);
        for (const auto& o : kValueOptions) {
            // Skips the value only in the two-argument form; "--limit=5" doesn't equal the name
            // and carries its value itself. In `--limit 0 list` the reading fails at 0 before it
            // reaches the command, and this skip is what still finds `list`.
            if (arg == o.name) ++i;
        }
    }
    return nullptr;
}

tl::expected<Request, UsageError> read_request(const std::vector<std::string>& args);

}  // namespace

std::optional<std::string> kind_from_word(std::string_view word) {
    std::string lower(word);
    // Lowers ASCII letters only, whatever the locale: "File Paths" becomes "file paths", which
    // gives "path".
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& k : kKindWords) {
        for (std::string_view w : k.words) {
            if (!w.empty() && w == lower) return std::string(k.kind);
        }
    }
    return std::nullopt;
}

tl::expected<Request, UsageError> parse_request(const std::vector<std::string>& args) {
    auto request = read_request(args);
    if (!request) {
        // Without a known command, or with `help`, the error's command stays empty and no usage
        // line is shown with it.
        if (const Word* word = command_word(args); word && word->action != Action::Help) {
            request.error().command = std::string(word->name);
        }
    }
    return request;
}

bool is_command_line(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    const std::string& first = args[0];
    // An empty first argument isn't a command word, so its length is tested before its first
    // character.
    return (!first.empty() && first[0] != '-') || first == "--json" || first == "--version" || first == "--help" ||
           first == "-h";
}

namespace {

tl::expected<Request, UsageError> read_request(const std::vector<std::string>& args) {
    Request request;
    const Word* word = nullptr;
    bool help = false;
    bool version = false;
    bool options_done = false;
    unsigned given = 0;
    std::vector<std::string> operands;

    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" and an empty argument count as words, not options. The first word is the
        // command, later ones are its operands.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            if (!word) {
                word = find_word(arg);
                if (!word) return usage("there's no command called '" + arg + "'");
            } else {
                operands.push_back(arg);
            }
            continue;
        }
        // Only the first "--" is dropped; everything after it is a word, so `add -- --json` adds
        // the text "--json".
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--json") {
            request.json = true;
            continue;
        }
        // Only noted here: the loop goes on, so a bad option after --help is still reported.
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        if (arg == "--pinned") {
            given |= kPinned;
            request.pinned = true;
            continue;
        }
        if (arg == "--plain") {
            given |= kPlain;
            request.plain = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string name = arg;
        std::optional<std::string> value;
        // Splits at the first '=', so "--to=a=b" gives "a=b". "--to=" gives an empty value, which
        // differs from none and doesn't consume the next argument.
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const ValueOption* option = nullptr;
        for (const auto& o : kValueOptions) {
            if (o.name == name) option = &o;
        }
        if (!option) return usage("there's no option " + name);
        if (!value) {
            if (i + 1 >= args.size()) return usage(name + " needs a value");
            // Takes the next argument whatever it looks like, even one with a leading dash, and
            // moves past it so it isn't read again as a word.
            value = args[++i];
        }
        // Recorded without asking whether the command takes it, because the command may come
        // later. When an option is repeated, the last value stays.
        given |= option->flag;
        switch (option->flag) {
            case kLimit: {
                auto limit = whole_number<uint32_t>(*value);
                if (!limit || *limit == 0) return usage("--limit needs a whole number from 1 up, not '" + *value + "'");
                request.limit = *limit;
                break;
            }
            case kKind: {
                auto kind = kind_from_word(*value);
                if (!kind) {
                    return usage("--kind is one of text, link, email, colour, number, code, path, picture or files, not '" +
                                 *value + "'");
                }
                request.kind = *kind;
                break;
            }
            case kFolder: request.folder = *value; break;
            case kTo:
                if (value->empty()) return usage("--to needs a file name");
                request.to = *value;
                break;
            default: break;
        }
    }

    if (version && !word) {
        request.action = Action::Version;
        return request;
    }
    // Comes before the checks below, so `get --help` shows the help instead of asking for an id.
    if (help || !word || word->action == Action::Help) {
        if (!word && !help) return usage("say which command to run");
        request.action = Action::Help;
        return request;
    }
    request.action = word->action;
    const std::string command(word->name);
    // Keeps the bits the command doesn't take. `list` takes 1+2+4+8 = 15, so `list --to x` leaves
    // 16 and is refused, while `list --limit 5` leaves 0.
    if (unsigned wrong = given & ~word->takes) {
        for (const auto& o : kValueOptions) {
            if (wrong & o.flag) return usage(command + " doesn't take " + std::string(o.name));
        }
        // The options with values are ruled out by now, so what remains is --plain or, failing
        // that, --pinned.
        if (wrong & kPlain) return usage(command + " doesn't take --plain");
        return usage(command + " doesn't take --pinned");
    }

    switch (word->operand) {
        case Operand::None:
            if (!operands.empty()) return usage(command + " takes no arguments, but got '" + operands[0] + "'");
            break;
        case Operand::Id: {
            if (operands.empty()) return usage(command + " needs a clip id");
            if (operands.size() > 1) return usage(command + " takes one clip id");
            auto id = whole_number<int64_t>(operands[0]);
            if (!id) return usage("'" + operands[0] + "' isn't a clip id (a whole number, as list shows it)");
            request.id = *id;
            break;
        }
        case Operand::OptionalText:
            // With no operands the text stays unset, which tells the caller to read standard
            // input; `add ""` sets an empty text instead.
            if (!operands.empty()) request.text = join(operands);
            break;
        case Operand::Text:
            // Set even without operands: join then gives "", which the blank check refuses, so a
            // search that passes has a text.
            request.text = join(operands);
            // An empty search would list everything, which `list` is for.
            if (is_blank(*request.text)) return usage(command + " needs a text to look for");
            break;
        case Operand::Keyword:
            if (operands.size() != 1) return usage(command + " needs one keyword");
            request.text = operands[0];
            break;
        case Operand::SyncStep:
            if (operands.size() != 1 || (operands[0] != "status" && operands[0] != "now")) {
                return usage("sync needs status or now");
            }
            request.action = operands[0] == "now" ? Action::SyncNow : Action::SyncStatus;
            break;
        case Operand::Completion: {
            // Null unless there is exactly one operand; the loop then matches nothing and the
            // error below covers both cases.
            const auto* found = operands.size() == 1 ? &operands[0] : nullptr;
            for (const auto& [name, what] : kCompletions) {
                if (found && *found == name) {
                    request.completion = what;
                    return request;
                }
            }
            return usage(command + " needs one of ids, folders or keywords");
        }
        case Operand::File:
            if (operands.size() != 1) return usage(command + " needs one file name");
            request.text = operands[0];
            break;
    }
    return request;
}

}  // namespace

}  // namespace fen::cli
