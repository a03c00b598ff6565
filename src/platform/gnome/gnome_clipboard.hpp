#pragma once
#include "platform/clipboard.hpp"
#include "platform/gnome/copy_sources.hpp"

namespace fen {

// The X11 clipboard through Xwayland on GNOME, with the program behind a Wayland program's copy
// named from what the shell's extension reported. Everything else is the X11 clipboard's.
class GnomeClipboard final : public ClipboardService {
public:
    GnomeClipboard(ClipboardService& x11, CopySources& sources) : x11_(x11), sources_(sources) {}

    uint64_t sequence_number() override { return x11_.sequence_number(); }
    bool offers_format(std::string_view name) override { return x11_.offers_format(name); }
    std::optional<std::string> read_text() override { return x11_.read_text(); }
    std::optional<Picture> read_picture() override { return x11_.read_picture(); }
    std::vector<ClipFormat> read_formats() override { return x11_.read_formats(); }
    // The X11 owner's program, unless that is the shell passing a Wayland copy on: then the
    // program of the window that had the focus when the copy was made, by its executable's
    // file name as on X11 (else its window class); nothing while the extension said nothing.
    std::optional<std::string> owner_program() override;
    Status write_text(std::string_view text, std::span<const ClipFormat> formats = {}) override {
        return x11_.write_text(text, formats);
    }
    Status write_primary_text(std::string_view text) override { return x11_.write_primary_text(text); }
    Status write_picture(const Picture& picture, std::span<const ClipFormat> formats = {}) override {
        return x11_.write_picture(picture, formats);
    }
    PrimarySelection* primary_selection() override { return x11_.primary_selection(); }
    void wait_for_change(std::chrono::milliseconds timeout) override { x11_.wait_for_change(timeout); }
    OwnerLeft take_owner_left() override { return x11_.take_owner_left(); }
    void answer_save(bool kept) override { x11_.answer_save(kept); }

private:
    ClipboardService& x11_;
    CopySources& sources_;
};

// Whether an X11 selection owner's program is GNOME's compositor itself (the owner of what it
// passes on from Wayland programs to Xwayland).
bool is_compositor_program(const std::string& program);

}  // namespace fen
