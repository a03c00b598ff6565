/*
 * Carries out the harness.* commands, which drive the application from outside and report what its
 * shell and clipboard hold. One function compares the command name with each branch in turn and
 * answers with JSON or an error. Commands that touch or poll the clipboard need the simulated
 * platform and fail without it. There, harness.copy_elsewhere places content and a following
 * harness.poll lets the watcher look at it, whereas harness.capture hands its content straight to
 * the capture pipeline.
 */
#include "app/bridge/harness.hpp"

#include "app/tray.hpp"
#include "base/base64.hpp"
#include "capture/capture.hpp"
#include "capture/retention.hpp"

namespace fen {

using json = nlohmann::json;

namespace {

// Checks presence and type of all three members before reading any, since get() throws on a wrong
// type. Parsed JSON holds non-negative whole numbers as unsigned, so a width of -1 or 2.5 is
// refused.
Result<Picture> read_picture_arg(const json& value) {
    if (!value.is_object()) return fail("picture must be an object with width, height and rgba");
    auto w = value.find("width");
    auto h = value.find("height");
    auto rgba = value.find("rgba");
    if (w == value.end() || h == value.end() || rgba == value.end() || !w->is_number_unsigned() ||
        !h->is_number_unsigned() || !rgba->is_string()) {
        return fail("picture must be an object with width, height and rgba");
    }
    auto bytes = base64_decode(rgba->get<std::string>());
    if (!bytes) return fail("picture rgba is not base64");
    return Picture{w->get<uint32_t>(), h->get<uint32_t>(), std::move(*bytes)};
}

// A missing member and one of another type both come back empty, so callers cannot tell them
// apart; those that require the text make their own error.
std::optional<std::string> optional_text(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Uses the same three members that read_picture_arg expects, so a picture reported by
// harness.clipboard has the shape the picture commands take.
ojson picture_json(const Picture& p) {
    ojson j;
    j["width"] = p.width;
    j["height"] = p.height;
    j["rgba"] = base64_encode(p.rgba);
    return j;
}

}  // namespace

// `sim` may be null, and the branches that use it check first. The watcher made here polls only
// when harness.poll asks.
Harness::Harness(App& app, Dispatcher& dispatcher, SimShell& shell, SimPlatform* sim)
    : app_(app), dispatcher_(dispatcher), shell_(shell), sim_(sim), watcher_(app) {}

Result<ojson> Harness::call(std::string_view name, const json& raw) {
    // Arguments that are not an object count as empty, so each command then meets its own
    // missing-argument handling.
    const json args = raw.is_object() ? raw : json::object();

    if (name == "harness.capture") {
        CaptureEvent event{std::string(), optional_text(args, "source")};
        // Text wins when both are given, and the picture is then not even checked. The empty
        // string the event starts with is never captured, because the last branch returns first.
        if (auto text = args.find("text"); text != args.end() && text->is_string()) {
            event.content = text->get<std::string>();
        } else if (auto pic = args.find("picture"); pic != args.end()) {
            auto picture = read_picture_arg(*pic);
            if (!picture) return tl::unexpected(picture.error());
            event.content = std::move(*picture);
        } else {
            return fail("harness.capture needs a text or a picture");
        }
        Outcome outcome = capture(app_, event);
        // Wakes picture recognition after any stored capture, text included; other outcomes added
        // nothing for it to read.
        if (outcome == Outcome::Stored) app_.picture_work.notify();
        return ojson(outcome_name(outcome));
    }
    if (name == "harness.clock") {
        auto now = args.find("now");
        // `now` must be there even to release the clock: null passes an empty value to fix(),
        // while a missing member, a fraction or a number beyond 64 signed bits is an error.
        if (now == args.end() || (!now->is_null() && !as_int64(*now))) {
            return fail("harness.clock needs now: milliseconds since the epoch, or null");
        }
        app_.clock.fix(now->is_null() ? std::nullopt : as_int64(*now));
        return ojson(nullptr);
    }
    if (name == "harness.retention") return ojson(retention_pass(app_));
    if (name == "harness.tray") return ojson(shell_.tray_menu());
    if (name == "harness.reserve_shortcut") {
        auto shortcut = optional_text(args, "shortcut");
        if (!shortcut) return fail("harness.reserve_shortcut needs a shortcut");
        shell_.reserve_shortcut(*shortcut);
        return ojson(nullptr);
    }
    if (name == "harness.chooser") {
        // What the desktop's folder chooser answers next: {folder: a path} or {folder: null},
        // the user cancelling.
        auto folder = optional_text(args, "folder");
        // Leaving the folder out, or giving something other than a string, also counts as
        // cancelling.
        shell_.set_chosen_folder(folder ? std::optional<std::filesystem::path>(*folder) : std::nullopt);
        return ojson(nullptr);
    }
    if (name == "harness.shell") {
        ojson state;
        auto shortcut = shell_.shortcut();
        state["shortcut"] = shortcut ? ojson(*shortcut) : ojson(nullptr);
        state["launchAtLogin"] = shell_.launch_at_login();
        state["quickVisible"] = shell_.quick_visible();
        // Without the simulated platform these three answer zero or an empty list, so the reply
        // has the same members on either platform.
        state["pastes"] = sim_ ? sim_->input.take_pastes() : 0;
        state["opened"] = sim_ ? sim_->opener.take_opened() : std::vector<std::string>{};
        state["revealed"] = sim_ ? sim_->opener.take_revealed() : std::vector<std::string>{};
        state["notifications"] = shell_.notifications();
        return state;
    }
    if (name == "harness.poll") {
        // On the real platform the watcher thread polls; a second watcher would capture twice.
        if (!sim_) return fail("harness.poll only works with the simulated clipboard");
        auto outcome = watcher_.poll();
        // Null means the poll gave no outcome, as distinct from a capture outcome, which is
        // answered by name.
        return outcome ? ojson(outcome_name(*outcome)) : ojson(nullptr);
    }
    if (name == "harness.menu") {
        auto id = optional_text(args, "id");
        if (!id) return fail("harness.menu needs an id");
        // Picking Quit is only recorded here. Each menu command overwrites the flag, so it
        // reflects the latest item picked, not whether Quit was ever picked.
        quit_ = handle_menu(app_, dispatcher_, *id) == MenuResult::Quit;
        return ojson(nullptr);
    }
    if (name == "harness.clipboard" || name == "harness.copy_elsewhere") {
        if (!sim_) return fail(std::string(name) + " only works with the simulated clipboard");
        if (name == "harness.clipboard") {
            auto snap = sim_->clipboard.snapshot();
            // Formats or kept data alone still answer null; at least a text or a picture is needed
            // for a full reply, and whichever of the two is absent is left out of it.
            if (!snap.text && !snap.picture) return ojson(nullptr);
            ojson out;
            if (snap.text) out["text"] = *snap.text;
            if (snap.picture) out["picture"] = picture_json(*snap.picture);
            out["formats"] = snap.formats;
            ojson kept = ojson::object();
            for (const auto& f : snap.kept) kept[f.mime] = f.bytes;
            out["kept"] = std::move(kept);
            return out;
        }
        std::optional<std::string> text = optional_text(args, "text");
        std::optional<Picture> picture;
        // Text and picture may both be given here, unlike in harness.capture. A malformed picture,
        // null included, fails the call before the simulated clipboard is changed.
        if (auto pic = args.find("picture"); pic != args.end()) {
            auto p = read_picture_arg(*pic);
            if (!p) return tl::unexpected(p.error());
            picture = std::move(*p);
        }
        std::vector<std::string> formats;
        if (auto f = args.find("formats"); f != args.end() && f->is_array()) {
            for (const auto& item : *f) {
                // Entries that are not strings are skipped without an error, here and in `kept`
                // below.
                if (item.is_string()) formats.push_back(item.get<std::string>());
            }
        }
        // Formats kept beside the content, by MIME type: {"text/html": "<b>…</b>"}.
        std::vector<ClipFormat> kept;
        if (auto k = args.find("kept"); k != args.end() && k->is_object()) {
            for (const auto& [mime, value] : k->items()) {
                if (value.is_string()) kept.push_back({mime, value.get<std::string>()});
            }
        }
        sim_->clipboard.copy_elsewhere(std::move(text), std::move(picture), std::move(formats),
                                       optional_text(args, "source"), std::move(kept));
        return ojson(nullptr);
    }
    // Reached only when no branch above matched, as each of them returns.
    return fail("command " + std::string(name) + " not found");
}

}  // namespace fen
