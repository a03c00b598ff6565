// Fennimar's extension for GNOME Shell 43 and 44, where extensions are scripts loaded through
// `imports`: hands the shell's modules to the shared core (core.js).
/* exported init */
const {Clutter, Gio, GLib, Meta, Shell, St} = imports.gi;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;
const Me = imports.misc.extensionUtils.getCurrentExtension();

class FennimarExtension {
    enable() {
        this._link = Me.imports.core.createFennimar({Clutter, Gio, GLib, Meta, Shell, St, Main, PanelMenu, PopupMenu,
            global, interfaceXml: Me.imports.interfaces.interfaceXml, path: Me.path});
        this._link.enable();
    }

    disable() {
        this._link.disable();
        this._link = null;
    }
}

function init() {
    return new FennimarExtension();
}
