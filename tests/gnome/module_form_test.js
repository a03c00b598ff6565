// The extension's ES-module form (GNOME 45 and later) loads under gjs, and its core undoes in
// disable() all that enable() did: every signal handler, every grab, the exported object. The
// shell's own modules are stood in for by small fakes that count what is left connected.
//
//     dbus-run-session -- gjs -m module_form_test.js build/gnome-shell-extension/module/fennimar@fennimar.com
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const dir = ARGV[0];
const failures = [];
function check(what, ok) {
    print(`${ok ? 'ok' : 'FAILED'}: ${what}`);
    if (!ok) failures.push(what);
}

class Signals {
    constructor() {
        this.handlers = new Map();
        this.next = 1;
    }

    connect(name, handler) {
        this.handlers.set(this.next, [name, handler]);
        return this.next++;
    }

    disconnect(id) {
        this.handlers.delete(id);
    }

    emit(name, ...args) {
        for (const [n, handler] of this.handlers.values()) {
            if (n === name) handler(this, ...args);
        }
    }
}

const selection = new Signals();
const display = new Signals();
display.focus_window = null;
display.grabbed = new Set();
display.get_selection = () => selection;
display.grab_accelerator = () => {
    display.grabbed.add(7);
    return 7;
};
display.ungrab_accelerator = action => display.grabbed.delete(action);
const fakeGlobal = {display, get_current_time: () => 0};
const seat = {create_virtual_device: () => ({notify_keyval() {}})};
const Clutter = {get_default_backend: () => ({get_default_seat: () => seat}), InputDeviceType: {KEYBOARD_DEVICE: 1},
    KeyState: {PRESSED: 1, RELEASED: 0}};
const Meta = {SelectionType: {SELECTION_CLIPBOARD: 1}, KeyBindingFlags: {NONE: 0}, KeyBindingAction: {NONE: 0},
    WindowClientType: {WAYLAND: 0}, external_binding_name_for_action: a => `external-grab-${a}`};
const allowed = new Map();
const Main = {wm: {allowKeybinding: (name, mode) => allowed.set(name, mode)}, activateWindow() {}, panel: {}};
const Shell = {ActionMode: {NONE: 0, NORMAL: 1, OVERVIEW: 2, POPUP: 4}, WindowTracker: {get_default: () => ({})}};

const core = await import(`file://${dir}/core.js`);
const {interfaceXml} = await import(`file://${dir}/interfaces.js`);
check('core.js exports createFennimar', typeof core.createFennimar === 'function');
const metadata = JSON.parse(new TextDecoder().decode(GLib.file_get_contents(`${dir}/metadata.json`)[1]));
check('metadata names GNOME 45 and later', metadata['shell-version'].includes('45') && !metadata['shell-version'].includes('43'));

const link = core.createFennimar({Gio, GLib, Meta, Clutter, St: {}, Shell, Main, PanelMenu: {}, PopupMenu: {},
    global: fakeGlobal, interfaceXml, path: dir});
link.enable();
check('enable connects to the display and the selection', display.handlers.size > 0 && selection.handlers.size > 0);
// The program binds a shortcut: allowed only from the owner of com.fennimar.app, so a stranger's call is refused.
const invocation = {
    get_sender: () => ':1.999',
    return_value() { this.answered = 'value'; },
    return_dbus_error(name) { this.answered = name; },
};
link.SetShortcutAsync(['<Control><Alt>v'], invocation);
check('a call from another client than the program is refused', invocation.answered === 'com.fennimar.app.ShellExtension.NotAllowed');
check('and binds nothing', display.grabbed.size === 0);
link.disable();
check('disable leaves no handler on the display', display.handlers.size === 0);
check('disable leaves no handler on the selection', selection.handlers.size === 0);
check('disable leaves no grab', display.grabbed.size === 0);
let exported = true;
try {
    Gio.DBus.session.call_sync(Gio.DBus.session.get_unique_name(), '/com/fennimar/app/ShellExtension',
        'org.freedesktop.DBus.Introspectable', 'Introspect', null, null, Gio.DBusCallFlags.NONE, 2000, null);
    const [xml] = Gio.DBus.session.call_sync(Gio.DBus.session.get_unique_name(), '/com/fennimar/app/ShellExtension',
        'org.freedesktop.DBus.Introspectable', 'Introspect', null, null, Gio.DBusCallFlags.NONE, 2000, null).deepUnpack();
    exported = xml.includes('com.fennimar.app.ShellExtension');
} catch (error) {
    exported = false;
}
check('disable takes the bus object away', !exported);
System.exit(failures.length === 0 ? 0 : 1);
