// Fennimar's GNOME Shell extension: what no client can do on GNOME's Wayland, done inside the
// shell for the running program, over the session bus (com.fennimar.app.GnomeShell.xml):
// the global shortcut, the paste keystroke on a virtual keyboard, which window had the focus
// when the clipboard changed (the source of each copy), and the icon in the top bar where no
// tray host runs.
//
// One source for both kinds of shell: the build writes it out as a script for GNOME 43 and 44
// (loaded through `imports`) and as an ES module for GNOME 45 and later, and each form's small
// entry file hands it the shell's modules. Nothing here waits in the shell's main loop: every
// call over the bus is asynchronous, and disable() undoes all that enable() did.

function createFennimar(deps) {
    const {Gio, GLib, Meta, Clutter, St, Shell, Main, PanelMenu, PopupMenu, global, interfaceXml, path} = deps;

    const APP_NAME = 'com.fennimar.app';
    const APP_PATH = '/com/fennimar/app/GnomeShell';
    const APP_INTERFACE = 'com.fennimar.app.GnomeShell';
    const OWN_PATH = '/com/fennimar/app/ShellExtension';
    const OWN_INTERFACE = 'com.fennimar.app.ShellExtension';
    const TRAY_WATCHER = 'org.kde.StatusNotifierWatcher';
    const NOT_ALLOWED = 'com.fennimar.app.ShellExtension.NotAllowed';
    // How long a paste waits for the window it goes to to have the focus back.
    const FOCUS_WAIT_MS = 500;
    const FOCUS_POLL_MS = 15;
    // A quick window asked for by the shortcut is given the focus when it maps this soon after.
    const SHOW_GRACE_MS = 1500;
    const PASTE_KEYS = {
        'ctrl+v': ['Control_L', 'v'],
        'ctrl+shift+v': ['Control_L', 'Shift_L', 'v'],
        'shift+insert': ['Shift_L', 'Insert'],
    };

    function sourceKind(source) {
        const name = source && source.constructor && source.constructor.$gtype ? source.constructor.$gtype.name : '';
        if (/x11/i.test(name)) return 'x11';
        if (/wayland/i.test(name)) return 'wayland';
        return name;
    }

    function logError(what, error) {
        console.warn(`Fennimar: ${what}: ${error && error.message ? error.message : error}`);
    }

    class FennimarLink {
        constructor() {
            this._signals = [];
            this._sources = new Set();
            this._appOwner = null;
            this._appPid = 0;
            this._action = 0;
            this._accelerator = '';
            this._previous = null;
            this._keyboard = null;
            this._indicator = null;
            this._indicatorState = null;
            this._trayHost = false;
            this._shortcutAt = 0;
        }

        enable() {
            const node = Gio.DBusNodeInfo.new_for_xml(interfaceXml);
            this._exported = Gio.DBusExportedObject.wrapJSObject(node.lookup_interface(OWN_INTERFACE), this);
            this._exported.export(Gio.DBus.session, OWN_PATH);
            const backend = typeof Clutter.get_default_backend === 'function' ? Clutter.get_default_backend() : global.backend;
            this._keyboard = backend.get_default_seat().create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
            this._connect(global.display, 'notify::focus-window', () => this._focusChanged());
            this._connect(global.display, 'accelerator-activated', (display, action, device, time) => {
                if (action === this._action && this._action !== 0) this._shortcutPressed(time);
            });
            this._connect(global.display, 'window-created', (display, window) => this._windowCreated(window));
            this._connect(global.display.get_selection(), 'owner-changed', (selection, type, source) => {
                if (type === Meta.SelectionType.SELECTION_CLIPBOARD && source) this._clipboardChanged(source);
            });
            this._focusChanged();
            this._appWatch = Gio.bus_watch_name(Gio.BusType.SESSION, APP_NAME, Gio.BusNameWatcherFlags.NONE,
                (connection, name, owner) => this._appAppeared(owner), () => this._appVanished());
            this._trayWatch = Gio.bus_watch_name(Gio.BusType.SESSION, TRAY_WATCHER, Gio.BusNameWatcherFlags.NONE,
                () => this._setTrayHost(true), () => this._setTrayHost(false));
        }

        disable() {
            if (this._appOwner) this._callApp('Detach', null);
            Gio.bus_unwatch_name(this._appWatch);
            Gio.bus_unwatch_name(this._trayWatch);
            for (const [object, id] of this._signals) object.disconnect(id);
            this._signals = [];
            for (const id of this._sources) GLib.source_remove(id);
            this._sources.clear();
            this._ungrab();
            this._destroyIndicator();
            this._exported.unexport();
            this._exported = null;
            this._keyboard = null;
            this._previous = null;
            this._appOwner = null;
        }

        // --- Called by the program ----------------------------------------------------

        SetShortcutAsync([accelerator], invocation) {
            if (!this._fromApp(invocation)) return;
            this._ungrab();
            let bound = accelerator === '';
            if (!bound) {
                const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
                if (action !== Meta.KeyBindingAction.NONE) {
                    this._action = action;
                    this._accelerator = accelerator;
                    // Also while a menu or the overview is open, as the program's X11 grab did.
                    Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
                        Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW | Shell.ActionMode.POPUP);
                    bound = true;
                }
            }
            invocation.return_value(new GLib.Variant('(b)', [bound]));
        }

        TargetWindowAsync(params, invocation) {
            if (!this._fromApp(invocation)) return;
            const window = this._target();
            const answer = window ? [window.get_wm_class() || '', this._appId(window),
                window.get_client_type() === Meta.WindowClientType.WAYLAND] : ['', '', false];
            invocation.return_value(new GLib.Variant('(ssb)', answer));
        }

        PasteAsync([keys], invocation) {
            if (!this._fromApp(invocation)) return;
            const names = PASTE_KEYS[keys];
            if (!names) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', `unknown keys "${keys}"`);
                return;
            }
            const target = this._target();
            if (target && global.display.focus_window !== target) Main.activateWindow(target, global.get_current_time());
            // The keys go to whatever has the focus: wait (without blocking) until it is the target.
            let waited = 0;
            this._every(FOCUS_POLL_MS, () => {
                waited += FOCUS_POLL_MS;
                const focused = global.display.focus_window;
                const ready = target ? focused === target : !this._isOwn(focused);
                if (!ready && waited < FOCUS_WAIT_MS) return GLib.SOURCE_CONTINUE;
                this._type(names);
                invocation.return_value(null);
                return GLib.SOURCE_REMOVE;
            });
        }

        SetIndicatorAsync([look, tooltip, menu], invocation) {
            if (!this._fromApp(invocation)) return;
            try {
                this._indicatorState = {look, tooltip, menu: JSON.parse(menu)};
            } catch (error) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', `bad menu: ${error.message}`);
                return;
            }
            this._updateIndicator();
            invocation.return_value(null);
        }

        // --- Events of the shell ------------------------------------------------------

        _shortcutPressed(time) {
            this._shortcutAt = GLib.get_monotonic_time();
            this._callApp('ShortcutPressed', new GLib.Variant('(u)', [time]));
        }

        _windowCreated(window) {
            // The quick window that the shortcut asked for comes to the front with the keyboard,
            // whatever the focus-stealing rules make of an X11 window's request.
            if (!this._isOwn(window)) return;
            if (GLib.get_monotonic_time() - this._shortcutAt > SHOW_GRACE_MS * 1000) return;
            this._later(() => {
                if (window.get_compositor_private()) Main.activateWindow(window, global.get_current_time());
            });
        }

        _focusChanged() {
            const focused = global.display.focus_window;
            if (focused && !this._isOwn(focused)) this._previous = focused;
        }

        _clipboardChanged(source) {
            if (!this._appOwner) return;
            const window = global.display.focus_window;
            const pid = window ? Math.max(window.get_pid(), 0) : 0;
            this._callApp('ClipboardOwnerChanged', new GLib.Variant('(suss)', [sourceKind(source), pid,
                window ? window.get_wm_class() || '' : '', window ? this._appId(window) : '']));
        }

        _appAppeared(owner) {
            this._appOwner = owner;
            this._appPid = 0;
            // The program's own windows are known by its process id.
            Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                'GetConnectionUnixProcessID', new GLib.Variant('(s)', [owner]), new GLib.VariantType('(u)'),
                Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                    try {
                        const [pid] = connection.call_finish(result).deepUnpack();
                        if (this._appOwner === owner) this._appPid = pid;
                    } catch (error) {
                        logError('the program\'s process', error);
                    }
                });
            this._callApp('Attach', null);
        }

        _appVanished() {
            this._appOwner = null;
            this._appPid = 0;
            this._ungrab();
            this._indicatorState = null;
            this._updateIndicator();
        }

        _setTrayHost(present) {
            this._trayHost = present;
            this._updateIndicator();
        }

        // --- The top bar icon ---------------------------------------------------------

        _updateIndicator() {
            if (this._trayHost || !this._indicatorState || !this._appOwner) {
                this._destroyIndicator();
                return;
            }
            if (!this._indicator) {
                this._indicator = new PanelMenu.Button(0.0, 'Fennimar', false);
                this._icon = new St.Icon({style_class: 'system-status-icon'});
                this._indicator.add_child(this._icon);
                // First in the right-hand box, beside the shell's own indicators.
                Main.panel.addToStatusArea('fennimar', this._indicator, 0, 'right');
            }
            const {look, tooltip, menu} = this._indicatorState;
            this._icon.gicon = Gio.icon_new_for_string(`${path}/icons/fennimar-${look}-symbolic.svg`);
            this._indicator.accessible_name = tooltip;
            const popup = this._indicator.menu;
            popup.removeAll();
            const header = new PopupMenu.PopupMenuItem(tooltip, {reactive: false});
            header.add_style_class_name('fennimar-tooltip');
            popup.addMenuItem(header);
            popup.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
            for (const entry of menu) popup.addMenuItem(this._menuItem(entry));
        }

        _menuItem(entry) {
            if (entry.kind === 'separator') return new PopupMenu.PopupSeparatorMenuItem();
            let item;
            if (entry.kind === 'check') {
                item = new PopupMenu.PopupSwitchMenuItem(entry.label, Boolean(entry.checked));
                item.connect('toggled', () => this._callApp('MenuChosen', new GLib.Variant('(s)', [entry.id])));
            } else {
                item = new PopupMenu.PopupMenuItem(entry.label);
                item.connect('activate', () => this._callApp('MenuChosen', new GLib.Variant('(s)', [entry.id])));
            }
            if (entry.enabled === false) item.setSensitive(false);
            return item;
        }

        _destroyIndicator() {
            if (!this._indicator) return;
            this._indicator.destroy();
            this._indicator = null;
            this._icon = null;
        }

        // --- Helpers ------------------------------------------------------------------

        _fromApp(invocation) {
            // Only the running program may bind keys or type: no other client of the bus.
            if (this._appOwner && invocation.get_sender() === this._appOwner) return true;
            invocation.return_dbus_error(NOT_ALLOWED, 'only com.fennimar.app may call this');
            return false;
        }

        _callApp(method, parameters) {
            if (!this._appOwner) return;
            Gio.DBus.session.call(this._appOwner, APP_PATH, APP_INTERFACE, method, parameters, null,
                Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                    try {
                        connection.call_finish(result);
                    } catch (error) {
                        logError(method, error);
                    }
                });
        }

        _isOwn(window) {
            if (!window) return false;
            if (this._appPid && window.get_pid() === this._appPid) return true;
            return (window.get_wm_class() || '').toLowerCase() === 'fennimar';
        }

        _target() {
            const focused = global.display.focus_window;
            if (focused && !this._isOwn(focused)) return focused;
            const previous = this._previous;
            return previous && previous.get_compositor_private() ? previous : null;
        }

        _appId(window) {
            const app = Shell.WindowTracker.get_default().get_window_app(window);
            const id = app ? app.get_id() || '' : '';
            // A window the shell matched to no installed app gets a made-up id ("window:12").
            if (id.startsWith('window:')) return window.get_gtk_application_id() || window.get_sandboxed_app_id() || '';
            return id.replace(/\.desktop$/, '');
        }

        _type(names) {
            if (!this._keyboard) return;
            const keys = names.map(name => Clutter[`KEY_${name}`]);
            let time = GLib.get_monotonic_time();
            for (const key of keys) this._keyboard.notify_keyval(time++, key, Clutter.KeyState.PRESSED);
            for (const key of keys.reverse()) this._keyboard.notify_keyval(time++, key, Clutter.KeyState.RELEASED);
        }

        _ungrab() {
            if (this._action === 0) return;
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(this._action), Shell.ActionMode.NONE);
            global.display.ungrab_accelerator(this._action);
            this._action = 0;
            this._accelerator = '';
        }

        _connect(object, signal, handler) {
            this._signals.push([object, object.connect(signal, handler)]);
        }

        _every(ms, tick) {
            const id = GLib.timeout_add(GLib.PRIORITY_DEFAULT, ms, () => {
                const again = tick();
                if (again === GLib.SOURCE_REMOVE) this._sources.delete(id);
                return again;
            });
            this._sources.add(id);
        }

        _later(work) {
            const id = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
                this._sources.delete(id);
                work();
                return GLib.SOURCE_REMOVE;
            });
            this._sources.add(id);
        }
    }

    return new FennimarLink();
}
