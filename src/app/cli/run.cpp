#include "app/cli/run.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "app/cli/input.hpp"
#include "app/cli/listing.hpp"
#include "app/cli/remote.hpp"
#include "app/cli/request.hpp"
#include "app/cli/usage.hpp"
#include "app/remote_protocol.hpp"
#include "base/visible_text.hpp"
#include "store/messages.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace fen::cli {
namespace {

using json = nlohmann::json;

constexpr const char* kNotRunningMessage = "Fennimar isn't running";
constexpr const char* kPictureToTerminal = "That clip is a picture: send the output to a file or a pipe";
constexpr const char* kNoPassphrase = "No passphrase was given";
constexpr const char* kWriteFailed = "Couldn't write the output";
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int failed(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return kFailed;
}

bool write_out(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

// A text for a person at a terminal ends its line and shows its control characters as marks (an
// escape sequence in a clip must not drive the terminal); for a pipe or a file it stays exact.
int print_text(const std::string& text) {
    bool ok = write_out(isatty(STDOUT_FILENO) ? visible_text(text, LineBreaks::Kept) : text);
    if (ok && isatty(STDOUT_FILENO) && !text.empty() && text.back() != '\n') ok = write_out("\n");
    return ok ? kDone : failed(kWriteFailed);
}

bool casefold_equal(const std::string& a, const std::string& b) {
    char* fa = g_utf8_casefold(a.c_str(), -1);
    char* fb = g_utf8_casefold(b.c_str(), -1);
    bool same = std::strcmp(fa, fb) == 0;
    g_free(fa);
    g_free(fb);
    return same;
}

// The id of the entry of `list` (folders or snippets) whose `field` is `wanted`: exactly,
// else regardless of letter case.
std::optional<int64_t> find_by(const json& list, const char* field, const std::string& wanted) {
    if (!list.is_array()) return std::nullopt;
    for (const auto& entry : list) {
        if (entry.value(field, "") == wanted) return entry.value("id", int64_t{0});
    }
    for (const auto& entry : list) {
        if (casefold_equal(entry.value(field, ""), wanted)) return entry.value("id", int64_t{0});
    }
    return std::nullopt;
}

// A keyword without the signs people put before it (";sig", "/sig", "!sig" are all "sig").
std::string bare_keyword(const std::string& keyword) {
    const size_t start = keyword.find_first_not_of(";:/\\!#@.,-_~`'\"");
    return start == std::string::npos ? keyword : keyword.substr(start);
}

// The snippet whose keyword is `wanted` as typed, else the one whose keyword is the same
// without its leading signs, so "sig" finds ";sig" and ";sig" finds "sig".
std::optional<int64_t> find_snippet(const json& snippets, const std::string& wanted) {
    if (auto id = find_by(snippets, "keyword", wanted)) return id;
    if (!snippets.is_array()) return std::nullopt;
    const std::string bare = bare_keyword(wanted);
    if (bare.empty()) return std::nullopt;
    json bare_list = json::array();
    for (const auto& entry : snippets) {
        const std::string keyword = entry.value("keyword", "");
        if (!keyword.empty()) bare_list.push_back({{"id", entry.value("id", int64_t{0})}, {"keyword", bare_keyword(keyword)}});
    }
    return find_by(bare_list, "keyword", bare);
}

bool is_blank(const std::string& text) {
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        if (!g_unichar_isspace(g_utf8_get_char(p))) return false;
    }
    return true;
}

// One command line run: the bus, the request and what may start the program.
class Session {
public:
    Session(const Request& request, std::string program) : request_(request), program_(std::move(program)) {}

    int run();

private:
    // The program's answer; a program that is not running is started when the command may.
    Reply call(std::string_view command, const json& args) {
        Reply reply = remote_.run(command, args);
        if (reply.kind == Reply::Kind::NotRunning && may_start_) reply = remote_.start_and_run(program_, command, args);
        return reply;
    }
    // Prints the final answer: JSON as received, or `plain`'s rendering of it.
    int conclude(const Reply& reply, const std::function<int(const json&)>& plain = {}) {
        if (reply.kind == Reply::Kind::NotRunning) return not_running(reply);
        if (reply.kind == Reply::Kind::Failed) return failed(reply.error);
        if (request_.json) return write_out(reply.result + "\n") ? kDone : failed(kWriteFailed);
        return plain ? plain(reply.value()) : kDone;
    }
    // A step before the final one: its value, or the exit code to end with.
    std::optional<json> step(std::string_view command, const json& args, int& exit) {
        Reply reply = call(command, args);
        if (reply.done()) return reply.value();
        exit = reply.kind == Reply::Kind::NotRunning ? not_running(reply) : failed(reply.error);
        return std::nullopt;
    }
    int not_running(const Reply& reply) {
        // Starting was tried: say why it did not work out.
        std::fprintf(stderr, "%s\n", may_start_ && !reply.error.empty() ? reply.error.c_str() : kNotRunningMessage);
        return kNotRunning;
    }
    // The clip must exist before a command that would pass over a missing one in silence.
    int with_clip(const std::function<int()>& then) {
        int exit = kDone;
        auto exists = step("has_clip", {{"id", *request_.id}}, exit);
        if (!exists) return exit;
        if (*exists != true) return failed(kClipGone);
        return then();
    }

    // The vault's state ("off", "locked", "unlocked"), or the exit code to end with.
    std::optional<std::string> vault(int& exit) {
        auto info = step("app_info", json::object(), exit);
        if (!info) return std::nullopt;
        return info->value("vault", "off");
    }

    int list();
    int lock();
    int complete();
    int get();
    int unlock();
    int export_history();
    int import_history();
    int snippet();

    const Request& request_;
    std::string program_;
    Remote remote_;
    bool may_start_ = false;
};

int Session::run() {
    // Input is read and checked before anything is asked, so bad input changes nothing.
    std::optional<std::string> text;
    if (request_.action == Action::Add) {
        if (request_.text) {
            text = request_.text;
        } else {
            Input input = read_standard_input(kAddTextLimit);
            if (!input.error.empty()) return failed(input.error);
            if (!input.text) return failed(kAddTooLong);
            text = std::move(input.text);
        }
        if (!g_utf8_validate_len(text->data(), text->size(), nullptr)) return failed(kAddNotUtf8);
        if (text->size() > kAddTextLimit) return failed(kAddTooLong);
        if (is_blank(*text)) return failed(kAddBlank);
        may_start_ = true;
    }

    std::string error;
    if (!remote_.connect(error)) {
        std::fprintf(stderr, "%s (%s)\n", kNotRunningMessage, error.c_str());
        return kNotRunning;
    }

    const auto id_list = [&] { return json::array({*request_.id}); };
    switch (request_.action) {
        case Action::List:
        case Action::Search: return list();
        case Action::Get: return get();
        case Action::Copy:
        case Action::Paste:
            return conclude(call("copy_clip", {{"id", *request_.id},
                                               {"paste", request_.action == Action::Paste},
                                               {"plain", request_.plain}}));
        case Action::Add:
            return conclude(call("add_text", {{"text", *text}}), [](const json& row) {
                return print_text(list_lines(json::array({row}), now_ms()));
            });
        case Action::Pin:
        case Action::Unpin:
            return with_clip([&] {
                return conclude(call("pin_clips", {{"ids", id_list()}, {"pinned", request_.action == Action::Pin}}));
            });
        case Action::Delete: return with_clip([&] { return conclude(call("delete_clips", {{"ids", id_list()}})); });
        case Action::Pause:
        case Action::Resume: return conclude(call("set_paused", {{"paused", request_.action == Action::Pause}}));
        case Action::Lock: return lock();
        case Action::Unlock: return unlock();
        case Action::Export: return export_history();
        case Action::Import: return import_history();
        case Action::Snippet: return snippet();
        case Action::Complete: return complete();
        case Action::Quit:
            // Ended as the tray's entry ends it; done once its name is free, so a script can
            // start it again straight away.
            if (!remote_.activate_action("quit")) return not_running(Reply{});
            return remote_.wait_until_gone(std::chrono::seconds(30)) ? kDone : failed("Fennimar didn't end");
        case Action::SyncStatus:
        case Action::SyncNow:
            return conclude(call(request_.action == Action::SyncNow ? "sync_now" : "sync_status", json::object()),
                            [](const json& status) { return print_text(sync_lines(status, now_ms())); });
        case Action::Help:
        case Action::Version: break;
    }
    return kDone;
}

int Session::list() {
    json query = json::object();
    if (request_.action == Action::Search) {
        // A locked history hides every sealed text: searching it would find nothing, silently.
        int exit = kDone;
        auto state = vault(exit);
        if (!state) return exit;
        if (*state == "locked") return failed(kUnlockFirst);
        query["text"] = *request_.text;
    }
    if (request_.limit) query["limit"] = *request_.limit;
    if (request_.kind) query["kind"] = *request_.kind;
    if (request_.pinned) query["pinned"] = true;
    if (request_.folder) {
        int exit = kDone;
        auto folders = step("folders", json::object(), exit);
        if (!folders) return exit;
        auto folder = find_by(*folders, "name", *request_.folder);
        if (!folder) return failed("There's no folder called " + *request_.folder);
        query["folder"] = *folder;
    }
    return conclude(call("list_clips", {{"query", query}}), [](const json& rows) {
        return write_out(list_lines(rows, now_ms())) ? kDone : failed(kWriteFailed);
    });
}

int Session::lock() {
    // The program's own lock has nothing to do with no vault and succeeds; say so, as unlock does.
    int exit = kDone;
    auto state = vault(exit);
    if (!state) return exit;
    if (*state == "off") return failed(kVaultNotOn);
    return conclude(call("vault_lock", json::object()));
}

// Bash completion's words, one a line; a program that is not running gives none, silently.
int Session::complete() {
    std::string command = "list_clips";
    json args = {{"query", {{"limit", 200}}}};
    const char* field = "id";
    if (request_.completion == Completion::Folders) {
        command = "folders";
        args = json::object();
        field = "name";
    } else if (request_.completion == Completion::Keywords) {
        command = "snippets";
        args = json::object();
        field = "keyword";
    }
    Reply reply = remote_.run(command, args);
    if (!reply.done()) return kDone;
    const json list = reply.value();
    if (!list.is_array()) return kDone;
    std::string out;
    for (const auto& entry : list) {
        auto value = entry.find(field);
        if (value == entry.end()) continue;
        std::string word = value->is_string() ? value->get<std::string>() : value->dump();
        // One a line: a name with a line break in it cannot be offered whole.
        if (word.empty() || word.find('\n') != std::string::npos) continue;
        out += word + "\n";
    }
    return write_out(out) ? kDone : failed(kWriteFailed);
}

int Session::get() {
    return conclude(call("clip_detail", {{"id", *request_.id}, {"full", true}}), [](const json& detail) {
        if (detail.value("kind", "") != "image") {
            auto text = detail.find("text");
            return print_text(text != detail.end() && text->is_string() ? text->get<std::string>() : "");
        }
        if (isatty(STDOUT_FILENO)) return failed(kPictureToTerminal);
        std::string url = detail.value("image", "");
        if (url.rfind(kPngDataUrl, 0) != 0) return failed("The picture file is missing");
        gsize size = 0;
        guchar* png = g_base64_decode(url.c_str() + kPngDataUrl.size(), &size);
        bool ok = write_out(std::string_view(reinterpret_cast<const char*>(png), size));
        g_free(png);
        return ok ? kDone : failed(kWriteFailed);
    });
}

int Session::unlock() {
    auto passphrase = read_passphrase();
    if (!passphrase) return failed(kNoPassphrase);
    return conclude(call("vault_unlock", {{"passphrase", *passphrase}}));
}

int Session::export_history() {
    if (!request_.to) {
        return conclude(call("export_history", json::object()),
                        [](const json& path) { return print_text(path.get<std::string>() + "\n"); });
    }
    // The program may run in another folder: it gets the full path.
    char* full = g_canonicalize_filename(request_.to->c_str(), nullptr);
    std::string path = full;
    g_free(full);
    return conclude(call("export_to", {{"path", path}}),
                    [](const json& written) { return print_text(written.get<std::string>() + "\n"); });
}

int Session::import_history() {
    // The program may run in another folder: it gets the full path.
    char* full = g_canonicalize_filename(request_.text->c_str(), nullptr);
    std::string path = full;
    g_free(full);
    return conclude(call("import_from", {{"path", path}}), [](const json& counts) {
        return print_text("Added " + std::to_string(counts.value("added", 0)) + ", already there " +
                          std::to_string(counts.value("merged", 0)) + "\n");
    });
}

int Session::snippet() {
    int exit = kDone;
    auto snippets = step("snippets", json::object(), exit);
    if (!snippets) return exit;
    auto id = find_snippet(*snippets, *request_.text);
    if (!id) return failed("There's no snippet with the keyword " + *request_.text);
    return conclude(call("use_snippet", {{"id", *id}, {"paste", false}}),
                    [](const json& text) { return print_text(text.get<std::string>()); });
}

}  // namespace

int run_command_line(const std::vector<std::string>& args, const std::string& program) {
    auto request = parse_request(args);
    if (!request) {
        // The one thing that is wrong, the line of the usage it is about, and where the rest is.
        std::string text = "fennimar: " + request.error().text + "\n";
        if (std::string line = command_usage(request.error().command); !line.empty()) text += "usage: " + line + "\n";
        text += "see fennimar --help\n";
        std::fputs(text.c_str(), stderr);
        return kUsageError;
    }
    if (request->action == Action::Help) return write_out(kUsage) ? kDone : kFailed;
    if (request->action == Action::Version) return write_out("fennimar " FENNIMAR_VERSION "\n") ? kDone : kFailed;
    return Session(*request, program).run();
}

}  // namespace fen::cli
