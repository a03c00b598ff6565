// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { api } from './api';
import type { IpcMessage } from './transport';
import { readIsQuick } from './window';

const sent: IpcMessage[] = [];
let reply: (message: IpcMessage) => Promise<string | undefined> = async () => 'null';

window.webkit = {
  messageHandlers: {
    ipc: {
      postMessage: (message: IpcMessage) => {
        sent.push(structuredClone(message));
        return reply(message);
      },
    },
  },
};

afterEach(() => {
  sent.length = 0;
  reply = async () => 'null';
});

const settings = {
  shortcut: 'Ctrl+Alt+V', autoPaste: true, paused: false, captureImages: true, imageLimitMb: 10,
  secretPolicy: 'mask', excludedApps: [], keepDays: 30, maxItems: 5000, launchAtLogin: false,
  startHidden: false, theme: 'system', findTextInPictures: true, textLanguages: [], ctrlShiftVApps: [], keepSelectedText: false,
  pastePlainText: false, keepClipboard: true,
} as const;

describe('api', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['list', () => api.list({ text: 'hi', limit: 5 }), 'list_clips', { query: { text: 'hi', limit: 5 } }],
    ['detail', () => api.detail(4), 'clip_detail', { id: 4, full: false }],
    ['detail in full', () => api.detail(4, true), 'clip_detail', { id: 4, full: true }],
    ['detail at a size', () => api.detail(4, true, 1600), 'clip_detail', { id: 4, full: true, maxSide: 1600 }],
    ['copy', () => api.copy(5), 'copy_clip', { id: 5, paste: false }],
    ['copy and paste', () => api.copy(5, true), 'copy_clip', { id: 5, paste: true }],
    ['paste as plain text', () => api.copy(5, true, true), 'copy_clip', { id: 5, paste: true, plain: true }],
    ['copyPictureText', () => api.copyPictureText(5), 'copy_picture_text', { id: 5 }],
    ['pin', () => api.pin([1, 2], true), 'pin_clips', { ids: [1, 2], pinned: true }],
    ['move', () => api.move([3], 7), 'move_clips', { ids: [3], folder: 7 }],
    ['move out of folders', () => api.move([3], null), 'move_clips', { ids: [3], folder: null }],
    ['remove', () => api.remove([9]), 'delete_clips', { ids: [9] }],
    ['undoDelete', () => api.undoDelete([4, 5]), 'undo_delete', { ids: [4, 5] }],
    ['head', () => api.head(4), 'clip_head', { id: 4 }],
    ['clear', () => api.clear(false), 'clear_history', { everything: false }],
    ['folders', () => api.folders(), 'folders', {}],
    ['saveFolder new', () => api.saveFolder(null, 'Work', '#73c2ff'), 'save_folder', { id: null, name: 'Work', color: '#73c2ff' }],
    ['deleteFolder', () => api.deleteFolder(2), 'delete_folder', { id: 2 }],
    ['snippets', () => api.snippets(), 'snippets', {}],
    [
      'saveSnippet',
      () => api.saveSnippet({ id: null, name: 'Sig', keyword: ';sig', body: 'Best, {date}' }),
      'save_snippet',
      { id: null, name: 'Sig', keyword: ';sig', body: 'Best, {date}' },
    ],
    ['deleteSnippet', () => api.deleteSnippet(3), 'delete_snippet', { id: 3 }],
    ['useSnippet', () => api.useSnippet(3), 'use_snippet', { id: 3, paste: false }],
    ['info', () => api.info(), 'app_info', {}],
    ['saveSettings', () => api.saveSettings({ ...settings, excludedApps: [], textLanguages: [], ctrlShiftVApps: [] }), 'save_settings', { settings }],
    ['setPaused', () => api.setPaused(true), 'set_paused', { paused: true }],
    ['gnomeEnableExtension', () => api.gnomeEnableExtension(), 'gnome_enable_extension', {}],
    ['gnomeKeybinding', () => api.gnomeKeybinding(false), 'gnome_keybinding', { on: false }],
    ['stats', () => api.stats(), 'stats', {}],
    ['vaultEnable', () => api.vaultEnable('pw'), 'vault_enable', { passphrase: 'pw' }],
    ['vaultUnlock', () => api.vaultUnlock('pw'), 'vault_unlock', { passphrase: 'pw' }],
    ['vaultLock', () => api.vaultLock(), 'vault_lock', {}],
    ['vaultChange', () => api.vaultChange('a', 'b'), 'vault_change', { old: 'a', new: 'b' }],
    ['vaultDisable', () => api.vaultDisable('pw'), 'vault_disable', { passphrase: 'pw' }],
    ['syncStatus', () => api.syncStatus(), 'sync_status', {}],
    ['syncEnable', () => api.syncEnable('/home/me/Sync', 'pw'), 'sync_enable', { folder: '/home/me/Sync', passphrase: 'pw' }],
    ['syncDisable', () => api.syncDisable(), 'sync_disable', {}],
    ['syncNow', () => api.syncNow(), 'sync_now', {}],
    ['syncRejoin', () => api.syncRejoin('pw'), 'sync_rejoin', { passphrase: 'pw' }],
    ['chooseSyncFolder', () => api.chooseSyncFolder('/home/me'), 'choose_sync_folder', { folder: '/home/me' }],
    ['exportHistory', () => api.exportHistory(), 'export_history', {}],
    ['exportHistoryAs', () => api.exportHistoryAs(), 'export_history_as', {}],
    ['copyText', () => api.copyText('exec fennimar --hidden'), 'copy_text', { text: 'exec fennimar --hidden' }],
    ['quit', () => api.quit(), 'quit', {}],
    ['importHistoryChosen', () => api.importHistoryChosen(), 'import_history_chosen', {}],
    ['openLink', () => api.openLink('https://example.org'), 'open_link', { url: 'https://example.org' }],
    ['revealPath', () => api.revealPath('/tmp/a.json'), 'reveal_path', { path: '/tmp/a.json' }],
    ['openMain', () => api.openMain(), 'open_main', {}],
    ['hideQuick', () => api.hideQuick(), 'hide_quick', {}],
  ])('%s sends its command with named arguments', async (_name, run, cmd, args) => {
    await run();
    expect(sent).toEqual([{ cmd, args }]);
  });

  it('covers every command the front end calls', () => {
    expect(Object.keys(api)).toHaveLength(43);
  });

  it('gives back the result, null for no result, and fails with the error text', async () => {
    reply = async () => '[{"id":1}]';
    await expect(api.folders()).resolves.toEqual([{ id: 1 }]);
    // A result that is itself a text comes as its JSON text too.
    reply = async () => '"/home/ada/Downloads/Fennimar-export.json"';
    await expect(api.exportHistory()).resolves.toBe('/home/ada/Downloads/Fennimar-export.json');
    reply = async () => 'null';
    await expect(api.openMain()).resolves.toBeNull();
    reply = async () => undefined;
    await expect(api.openMain()).resolves.toBeNull();
    reply = () => Promise.reject('That clip is gone');
    await expect(api.copy(1)).rejects.toBe('That clip is gone');
  });

  it('fails with a sentence when no back end is connected', async () => {
    const webkit = window.webkit;
    window.webkit = undefined;
    await expect(api.stats()).rejects.toMatch(/isn’t connected/);
    window.webkit = webkit;
  });
});

describe('window choice', () => {
  it.each([
    ['?window=quick', true],
    ['?window=main', false],
    ['', false],
    ['?x=1&window=quick', true],
    ['?window=Quick', false],
  ])('%j', (search, quick) => {
    expect(readIsQuick(search)).toBe(quick);
  });
});
