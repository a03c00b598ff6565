/*
 * Listens for one key combination across the whole X display by grabbing it on the root window,
 * and calls a handler when it is pressed. A grab registers the key once for each lock-key
 * combination and records each success, so that release can undo exactly those. A GDK event filter
 * then compares incoming key presses with the stored keycode and modifiers, ignoring the locks. A
 * stored keycode of zero means nothing is grabbed and lets every event through.
 */
#include "app/shell/global_shortcut.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "platform/linux/x11.hpp"

namespace fen {
namespace {

Display* x_display() {
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// The modifier bit that Num Lock sets on this keyboard (usually Mod2).
unsigned int num_lock_mask(Display* display) {
    unsigned int mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return Mod2Mask;
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    // Unused slots in the map hold keycode 0, so a keyboard without Num Lock must skip the search
    // or it would match one of them. Row m stands for modifier bit m: a match in row 4 gives 1 <<
    // 4 = 16, which is Mod2Mask.
    for (int m = 0; m < 8 && num_lock != 0; ++m) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[m * map->max_keypermod + k] == num_lock) mask = 1u << m;
        }
    }
    XFreeModifiermap(map);
    return mask ? mask : Mod2Mask;
}

std::string error_text(Display* display, int code) {
    char text[256] = {0};
    XGetErrorText(display, code, text, sizeof text);
    return text;
}

}  // namespace

GlobalShortcut::GlobalShortcut(std::function<void(uint32_t)> on_press) : on_press_(std::move(on_press)) {}

// The filter is registered with a bare pointer to this object, so it has to be removed before the
// object goes.
GlobalShortcut::~GlobalShortcut() {
    release();
    if (filtering_) gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&GlobalShortcut::filter), this);
}

unsigned int GlobalShortcut::lock_modifiers_mask() const {
    return LockMask | num_lock_mask(x_display());
}

Status GlobalShortcut::grab(const Accelerator& accelerator) {
    release();
    GdkDisplay* gdk = gdk_display_get_default();
    Display* display = x_display();
    const KeyCode keycode = XKeysymToKeycode(display, accelerator.keysym);
    if (keycode == 0) return fail("no key on this keyboard types it");
    const Window root = DefaultRootWindow(display);
    const unsigned int num_lock = num_lock_mask(display);
    // X matches a grab's modifiers exactly, so Ctrl+V alone would not fire while Caps Lock is on.
    // Each lock state needs its own grab.
    const unsigned int extras[] = {0, LockMask, num_lock, LockMask | num_lock};

    for (const unsigned int extra : extras) {
        gdk_x11_display_error_trap_push(gdk);
        XGrabKey(display, keycode, accelerator.modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
        // XGrabKey reports a refusal later, as an asynchronous error. The sync brings it in while
        // the trap is still in place.
        XSync(display, False);
        const int code = gdk_x11_display_error_trap_pop(gdk);
        if (code != 0) {
            std::string text = error_text(display, code);
            // Drops the variants grabbed before this one, so a failure never leaves the key half
            // held.
            release();
            return fail(text);
        }
        grabs_.push_back({keycode, accelerator.modifiers | extra});
    }
    keycode_ = keycode;
    modifiers_ = accelerator.modifiers;
    // The filter stays installed across release and later grabs; adding it once keeps a press from
    // being reported twice.
    if (!filtering_) {
        gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&GlobalShortcut::filter), this);
        filtering_ = true;
    }
    return {};
}

void GlobalShortcut::release() {
    if (grabs_.empty()) return;
    GdkDisplay* gdk = gdk_display_get_default();
    Display* display = x_display();
    gdk_x11_display_error_trap_push(gdk);
    for (const Grab& g : grabs_) XUngrabKey(display, g.keycode, g.modifiers, DefaultRootWindow(display));
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk);
    grabs_.clear();
    keycode_ = 0;
    modifiers_ = 0;
}

int GlobalShortcut::filter(void* xevent, void* /*event*/, void* data) {
    auto* self = static_cast<GlobalShortcut*>(data);
    auto* e = static_cast<XEvent*>(xevent);
    if (e->type != KeyPress || self->keycode_ == 0) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = e->xkey;
    // The low eight bits are the modifiers; pointer buttons lie above them. With Num Lock on Mod2,
    // Ctrl with Num Lock on arrives as 0x14, and clearing the lock bits 0x12 leaves 0x04, plain
    // Ctrl.
    const unsigned int relevant = key.state & ~self->lock_modifiers_mask() & 0xff;
    if (static_cast<int>(key.keycode) != self->keycode_ || relevant != self->modifiers_) return GDK_FILTER_CONTINUE;
    if (key.window != DefaultRootWindow(key.display)) return GDK_FILTER_CONTINUE;
    self->on_press_(static_cast<uint32_t>(key.time));
    return GDK_FILTER_REMOVE;
}

}  // namespace fen
