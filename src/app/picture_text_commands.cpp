// "copy_picture_text": the words recognised in a picture, copied as a text of their own.
#include "app/dispatch.hpp"
#include "app/paste.hpp"
#include "capture/capture.hpp"
#include "store/picture_text.hpp"

namespace fen {

namespace {

constexpr const char* kNoPictureText = "There's no text in this picture";

Result<Done> copy_picture_text(App& app, const Args& args) {
    auto id = args.integer("id");
    if (!id) return tl::unexpected(id.error());
    auto text = with_store(app, [&](Store& s) { return read_picture_text(s, *id); });
    if (!text) return tl::unexpected(text.error());
    if (!*text) return fail(kNoPictureText);
    if (auto r = write_clipboard(app, ClipboardContent{**text}); !r) return tl::unexpected(r.error());
    // The watcher passes over what the program wrote itself, so the new clip is made here, the
    // way a copy of the text anywhere else would make it (its kind by its content).
    (void)capture_text(app, **text, std::nullopt);
    return Done{nullptr, {}};
}

}  // namespace

void add_picture_text_commands(CommandTable& table) {
    table["copy_picture_text"] = {copy_picture_text, {kClipsChanged}, TrayRefresh::AfterEvents};
}

}  // namespace fen
