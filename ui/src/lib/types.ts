// The records the front end reads from back-end commands.
import type { ClipKind } from './format';

export type Theme = 'system' | 'dark' | 'light';
export type VaultState = 'off' | 'locked' | 'unlocked';

export interface Settings {
  shortcut: string;
  autoPaste: boolean;
  paused: boolean;
  captureImages: boolean;
  imageLimitMb: number;
  secretPolicy: 'skip' | 'mask';
  excludedApps: string[];
  keepDays: number;
  maxItems: number;
  launchAtLogin: boolean;
  startHidden: boolean;
  theme: Theme;
  /** Whether the words in pictures are recognised, and in which of the installed languages. */
  findTextInPictures: boolean;
  textLanguages: string[];
  /** Apps that paste with Ctrl+Shift+V besides the terminals the back end knows, by window class. */
  ctrlShiftVApps: string[];
  /** Whether selected text (the primary selection) is recorded like a copy. */
  keepSelectedText: boolean;
  /** Whether copying and pasting a clip gives its text alone, without its formatting. */
  pastePlainText: boolean;
  /** Whether the newest clip goes back on the clipboard when the app that owned it closes. */
  keepClipboard: boolean;
}

/** What an import did: clips new to the history, clips it held already, snippets added. */
export interface ImportCounts {
  added: number;
  merged: number;
  snippets: number;
}

/** What quick paste can do on this desktop, as the back end really set it up. */
export interface DesktopInfo {
  name: 'x11' | 'sway' | 'kde' | 'gnome' | 'wayland';
  /** Whether Enter in quick paste can type the paste keystroke (else it only copies). */
  paste: boolean;
  /** The keys that really open the quick window, or "" where the program knows of none bound. */
  shortcut: string;
  shortcutHow: 'x11-grab' | 'kglobalaccel' | 'compositor' | 'gnome-extension' | 'gnome-keybinding' | 'none';
}

export interface AppInfo {
  settings: Settings;
  vault: VaultState;
  platform: string;
  /** "x11" or "wayland"; empty on the simulated desktop. */
  session?: string;
  /** What quick paste does on this desktop; missing from older back ends. */
  desktop?: DesktopInfo;
  /** Whether the desktop has a primary selection (text just selected) to keep; false on Windows. */
  primarySelection?: boolean;
  /** Whether the desktop says which app is in front, so a paste suits it (Ctrl+Shift+V in terminals). */
  windowInFront?: boolean;
  /** Whether the session starts programs from XDG autostart entries; false in sway and its like. */
  autostart?: boolean;
  dataDir: string;
  version: string;
  /** The installed language packs for recognising the words in pictures, as "eng". */
  textLanguagePacks?: string[];
  /** GNOME on Wayland only: what its shell extension and keybinding do for the program. */
  gnome?: GnomeInfo;
}

export interface GnomeInfo {
  /** Fennimar's GNOME Shell extension, as the shell knows it. */
  extension: 'enabled' | 'disabled' | 'missing';
  /** Whether the shortcut is bound over every app (by the extension, or a custom keybinding). */
  keybinding: boolean;
  /** Whether the shortcut is GNOME's custom keybinding, set from the settings view. */
  customKeybinding: boolean;
  /** Whether Enter pastes (the extension runs); else it only copies. */
  paste: boolean;
}

export interface Query {
  text?: string;
  kind?: ClipKind | null;
  folder?: number | null;
  pinned?: boolean;
  sinceDays?: number | null;
  limit?: number;
  offset?: number;
}

export interface ClipRow {
  id: number;
  kind: ClipKind;
  preview: string;
  snippet: string | null;
  source: string | null;
  createdAt: number;
  usedAt: number;
  uses: number;
  lines: number;
  pinned: boolean;
  folderId: number | null;
  sensitive: boolean;
  locked: boolean;
  bytes: number;
  width: number | null;
  height: number | null;
  /** A search found its words in the text recognised in the picture. */
  inPicture?: boolean;
}

export interface ClipDetail extends ClipRow {
  text: string | null;
  /** A "data:image/png;base64," URL, the thumbnail or the whole picture. */
  image: string | null;
  /** The words recognised in a picture; null when there are none (or not yet). */
  pictureText?: string | null;
}

export interface Folder {
  id: number;
  name: string;
  color: string;
  count: number;
}

export interface Snippet {
  id: number;
  name: string;
  keyword: string;
  body: string;
  uses: number;
  /** 0 when never used. */
  usedAt: number;
}

export interface SnippetDraft {
  id: number | null;
  name: string;
  keyword: string;
  body: string;
}

export interface Stats {
  total: number;
  pinned: number;
  today: number;
  byKind: [ClipKind, number][];
  bytes: number;
}

/** How sync with the user's other computers stands ("sync_status"). */
export interface SyncStatus {
  on: boolean;
  /** The folder a sync program keeps in step, while on. */
  folder: string | null;
  /** The other computers that have written to the folder, most recently heard from first. */
  devices: { name: string; lastHeard: number }[];
  lastError: string | null;
  /** Why the last pass waited (the vault is locked). */
  waiting: string | null;
  /** What to do before sync goes on: enter the passphrase again (another computer turned sync on at the same time). */
  rejoin: string | null;
  lastSync: number | null;
  /** Files of the folder that were passed over, and why. */
  skipped: { file: string; reason: string }[];
}
