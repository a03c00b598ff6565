// Fennimar's extension for GNOME Shell 45 and later, where extensions are ES modules: hands the
// shell's modules to the shared core (core.js).
import Clutter from 'gi://Clutter';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import St from 'gi://St';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as PanelMenu from 'resource:///org/gnome/shell/ui/panelMenu.js';
import * as PopupMenu from 'resource:///org/gnome/shell/ui/popupMenu.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import {createFennimar} from './core.js';
import {interfaceXml} from './interfaces.js';

export default class FennimarExtension extends Extension {
    enable() {
        this._link = createFennimar({Clutter, Gio, GLib, Meta, Shell, St, Main, PanelMenu, PopupMenu, global,
            interfaceXml, path: this.path});
        this._link.enable();
    }

    disable() {
        this._link.disable();
        this._link = null;
    }
}
