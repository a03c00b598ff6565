// "copy_clip", "use_snippet", "open_link" and "reveal_path": the ways back out of Fennimar.
#include <algorithm>
#include <filesystem>

#include "app/dispatch.hpp"
#include "app/paste.hpp"
#include "base/text.hpp"
#include "store/copy.hpp"
#include "store/expand.hpp"
#include "store/snippets.hpp"

namespace fen {

namespace {

constexpr const char* kSnippetGone = "That snippet is gone";
constexpr const char* kOnlyWebLinks = "Only web links can be opened";
constexpr const char* kPathGone = "That file or folder isn't there any more";

// `text` goes to the primary selection too where the window in front pastes that.
std::function<void()> paste_if(App& app, bool paste, std::optional<std::string> text) {
    // An empty function tells Dispatcher::call that nothing follows the events.
    if (!paste) return {};
    // This runs after the body has returned, so the function owns its text. It refers to `app`,
    // which must outlive it.
    return [&app, text = std::move(text)] { start_paste(app, text); };
}

Result<Done> copy_clip(App& app, const Args& args) {
    auto id = args.integer("id");
    if (!id) return tl::unexpected(id.error());
    auto paste = args.boolean("paste");
    if (!paste) return tl::unexpected(paste.error());
    // Plain text when asked for this once, or always by the setting.
    auto plain = args.boolean_or("plain", false);
    if (!plain) return tl::unexpected(plain.error());
    bool always_plain = false;
    // The settings lock lasts for this statement only and is gone before the store is locked. If
    // it cannot be had, the setting counts as off and the copy still goes ahead.
    if (auto settings = app.settings.lock()) always_plain = (*settings)->pastePlainText;
    // Either wish is enough: `plain` false with the setting on still gives PlainText. The argument
    // can therefore ask for plain text once, but cannot switch the setting off for one copy.
    const CopyForm form = *plain || always_plain ? CopyForm::PlainText : CopyForm::AsKept;
    auto content = with_store(app, [&](Store& s) { return prepare_copy(s, *id, app.clock.now_ms(), form); });
    if (!content) return tl::unexpected(content.error());
    // The store lock is already released here, as write_clipboard requires. A failed write ends
    // the command, so no paste keystroke follows for content that never reached the clipboard.
    if (auto r = write_clipboard(app, *content); !r) return tl::unexpected(r.error());
    std::optional<std::string> text;
    // A picture leaves `text` empty, and start_paste then leaves the primary selection alone.
    if (auto t = std::get_if<std::string>(&content->main)) text = *t;
    return Done{nullptr, paste_if(app, *paste, std::move(text))};
}

// Fills in a snippet's body, counts the use and puts the result on the clipboard. A clipboard that
// cannot be read counts as empty text, so the snippet still expands.
Result<Done> use_snippet(App& app, const Args& args) {
    auto id = args.integer("id");
    if (!id) return tl::unexpected(id.error());
    auto paste = args.boolean("paste");
    if (!paste) return tl::unexpected(paste.error());
    // Read before any lock: the clipboard may be slow to answer.
    std::string clipboard = app.platform.clipboard.read_text().value_or("");
    // The return type is spelled out because the returns below have different types, which a
    // lambda cannot deduce from. Finding, counting and expanding share one hold of the lock, so no
    // other holder can delete the snippet halfway.
    auto text = with_store(app, [&](Store& s) -> Result<std::string> {
        int64_t now = app.clock.now_ms();
        auto snippets = list_snippets(s);
        if (!snippets) return tl::unexpected(snippets.error());
        auto it = std::find_if(snippets->begin(), snippets->end(), [&](const Snippet& sn) { return sn.id == *id; });
        if (it == snippets->end()) return fail(kSnippetGone);
        // A snippet that is gone has already returned above, so this finds its row. The database
        // does the adding itself: 4 uses become 5.
        auto count = s.db.prepare("UPDATE snippets SET uses = uses + 1, used_at = ?1 WHERE id = ?2");
        if (!count) return tl::unexpected(count.error());
        count->bind(1, now).bind(2, *id);
        if (auto r = count->run(); !r) return tl::unexpected(r.error());
        // If the app clock's time cannot be converted, a newly made Clock is tried, and after that
        // the start of 1970 is used, so the expansion gets a time in every case.
        auto when = local_time(now);
        if (!when) when = local_time(Clock().now_ms());
        return expand_snippet(it->body, when.value_or(LocalTime{1970, 1, 1, 0, 0, 0, 4}), clipboard);
    });
    if (!text) return tl::unexpected(text.error());
    if (auto r = write_clipboard(app, ClipboardContent{*text}); !r) return tl::unexpected(r.error());
    // The expanded text is also the reply, so the caller learns what was filled in.
    return Done{*text, paste_if(app, *paste, *text)};
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

Result<Done> open_link(App& app, const Args& args) {
    auto url = args.text("url");
    if (!url) return tl::unexpected(url.error());
    std::string trimmed(trim(*url));
    std::string lower = to_lower(trimmed);
    std::string link;
    if (starts_with(lower, "https://") || starts_with(lower, "http://")) {
        link = trimmed;
    } else if (starts_with(lower, "www.")) {
        link = "https://" + trimmed;
    } else {
        return fail(kOnlyWebLinks);
    }
    if (auto r = app.platform.opener.open_link(link); !r) return tl::unexpected(r.error());
    return Done{nullptr, {}};
}

Result<Done> reveal_path(App& app, const Args& args) {
    auto path = args.text("path");
    if (!path) return tl::unexpected(path.error());
    std::string trimmed(trim(*path));
    std::error_code ec;
    // The form with an error code does not throw. It follows symbolic links, so a link whose
    // target is missing counts as gone, as does an empty path.
    auto status = std::filesystem::status(trimmed, ec);
    if (ec || !std::filesystem::exists(status)) return fail(kPathGone);
    if (auto r = app.platform.opener.reveal_path(trimmed); !r) return tl::unexpected(r.error());
    return Done{nullptr, {}};
}

}  // namespace

// The events go out before the follow-up paste starts. use_snippet sends its event because the use
// count changed; the last two change nothing kept here.
void add_copy_commands(CommandTable& table) {
    table["copy_clip"] = {copy_clip, {kClipsChanged}};
    table["use_snippet"] = {use_snippet, {kSnippetsChanged}};
    table["open_link"] = {open_link, {}};
    table["reveal_path"] = {reveal_path, {}};
}

// These bodies take no store lock and send no events, so Dispatcher::call does not wake the
// picture work after them either.
void add_window_commands(CommandTable& table) {
    table["open_main"] = {[](App& app, const Args&) -> Result<Done> {
                              app.shell.show_main_window();
                              return Done{nullptr, {}};
                          },
                          {}};
    table["hide_quick"] = {[](App& app, const Args&) -> Result<Done> {
                               app.shell.hide_quick();
                               return Done{nullptr, {}};
                           },
                           {}};
    table["quit"] = {[](App& app, const Args&) -> Result<Done> {
                         app.shell.quit();
                         return Done{nullptr, {}};
                     },
                     {}};
    // A text of the window's own (a line to put in a config file) onto the clipboard, as it is:
    // never WebKit's own clipboard data, and not into the history, as the program wrote it.
    table["copy_text"] = {[](App& app, const Args& args) -> Result<Done> {
                              auto text = args.text("text");
                              if (!text) return tl::unexpected(text.error());
                              if (auto written = write_clipboard(app, ClipboardContent{*text}); !written) {
                                  return tl::unexpected(written.error());
                              }
                              return Done{nullptr, {}};
                          },
                          {}};
    // The shell sends "quick-shown" to the quick window itself when it shows it.
    table["toggle_quick_window"] = {[](App& app, const Args&) -> Result<Done> {
                                        app.shell.toggle_quick();
                                        return Done{nullptr, {}};
                                    },
                                    {}};
}

}  // namespace fen
