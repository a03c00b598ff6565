// The command client: one operation per back-end command, each sending one object of named
// arguments and giving back the command's JSON result.
import { invoke } from './transport';
import type { AppInfo, ClipDetail, ClipRow, Folder, ImportCounts, Query, Settings, Snippet, SnippetDraft, Stats, SyncStatus } from './types';

const call = <T>(cmd: string, args: Record<string, unknown> = {}) => invoke(cmd, args) as Promise<T>;

export const api = {
  list: (query: Query) => call<ClipRow[]>('list_clips', { query }),
  /** With `maxSide`, a full picture larger than that (device pixels) comes scaled down to it. */
  detail: (id: number, full = false, maxSide?: number) =>
    call<ClipDetail>('clip_detail', maxSide === undefined ? { id, full } : { id, full, maxSide }),
  /** The first 20 lines (at most 2 KB) of a clip's text; null for a picture or a secret. */
  head: (id: number) => call<string | null>('clip_head', { id }),
  /** With `plain`, the clip's text alone, without the formatting it was copied with. */
  copy: (id: number, paste = false, plain = false) =>
    call<null>('copy_clip', plain ? { id, paste, plain } : { id, paste }),
  copyPictureText: (id: number) => call<null>('copy_picture_text', { id }),
  pin: (ids: number[], pinned: boolean) => call<null>('pin_clips', { ids, pinned }),
  move: (ids: number[], folder: number | null) => call<null>('move_clips', { ids, folder }),
  remove: (ids: number[]) => call<number>('delete_clips', { ids }),
  /** Undoes the last deletion when it is the one of these clips (another window may have deleted since). */
  undoDelete: (ids: number[]) => call<number>('undo_delete', { ids }),
  clear: (everything: boolean) => call<number>('clear_history', { everything }),
  folders: () => call<Folder[]>('folders'),
  saveFolder: (id: number | null, name: string, color: string) => call<number>('save_folder', { id, name, color }),
  deleteFolder: (id: number) => call<null>('delete_folder', { id }),
  snippets: () => call<Snippet[]>('snippets'),
  saveSnippet: (snippet: SnippetDraft) =>
    call<number>('save_snippet', { id: snippet.id, name: snippet.name, keyword: snippet.keyword, body: snippet.body }),
  deleteSnippet: (id: number) => call<null>('delete_snippet', { id }),
  useSnippet: (id: number, paste = false) => call<null>('use_snippet', { id, paste }),
  info: () => call<AppInfo>('app_info'),
  saveSettings: (settings: Settings) => call<null>('save_settings', { settings }),
  setPaused: (paused: boolean) => call<null>('set_paused', { paused }),
  gnomeEnableExtension: () => call<AppInfo>('gnome_enable_extension'),
  gnomeKeybinding: (on: boolean) => call<AppInfo>('gnome_keybinding', { on }),
  stats: () => call<Stats>('stats'),
  vaultEnable: (passphrase: string) => call<null>('vault_enable', { passphrase }),
  vaultUnlock: (passphrase: string) => call<null>('vault_unlock', { passphrase }),
  vaultLock: () => call<null>('vault_lock'),
  vaultChange: (oldPassphrase: string, newPassphrase: string) =>
    call<null>('vault_change', { old: oldPassphrase, new: newPassphrase }),
  vaultDisable: (passphrase: string) => call<null>('vault_disable', { passphrase }),
  syncStatus: () => call<SyncStatus>('sync_status'),
  syncEnable: (folder: string, passphrase: string) => call<SyncStatus>('sync_enable', { folder, passphrase }),
  syncDisable: () => call<SyncStatus>('sync_disable'),
  syncNow: () => call<SyncStatus>('sync_now'),
  /** The sync passphrase entered again, when the status asks for it; keeps the history and the folder. */
  syncRejoin: (passphrase: string) => call<SyncStatus>('sync_rejoin', { passphrase }),
  /** A folder picked in the desktop's folder chooser, starting at `folder`; null when cancelled. */
  chooseSyncFolder: (folder: string) => call<string | null>('choose_sync_folder', { folder }),
  exportHistory: () => call<string>('export_history'),
  /** The export into a file chosen in the desktop's file chooser; null when cancelled. */
  exportHistoryAs: () => call<string | null>('export_history_as'),
  /** Puts a text of the page's own on the clipboard as plain text (a config line, a selection). */
  copyText: (text: string) => call<null>('copy_text', { text }),
  quit: () => call<null>('quit'),
  /** An export file picked in the desktop's file chooser, restored into the history; null when cancelled. */
  importHistoryChosen: () => call<ImportCounts | null>('import_history_chosen'),
  openLink: (url: string) => call<null>('open_link', { url }),
  revealPath: (path: string) => call<null>('reveal_path', { path }),
  openMain: () => call<null>('open_main'),
  hideQuick: () => call<null>('hide_quick'),
};

export type Api = typeof api;
