import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { Icon } from '../../components/Icon/Icon';
import { ToggleRow } from '../../components/ToggleRow/ToggleRow';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import { appInfo } from '../../lib/appInfo';
import { desktopOf, quickPasteTexts } from '../../lib/desktop';
import { showToast } from '../../lib/toasts';
import type { AppInfo, Settings } from '../../lib/types';
import { ClearDialog } from './ClearDialog';
import { CompositorShortcut } from './CompositorShortcut';
import { ExcludedApps } from './ExcludedApps';
import { GnomeSetup } from './GnomeSetup';
import type { PassphraseMode } from './passphrase';
import { PassphraseDialog } from './PassphraseDialog';
import { PendingSettings, type Change } from './pendingSettings';
import { ProgramList } from './ProgramList';
import { QuitRow } from './QuitRow';
import { StartAtLogin } from './StartAtLogin';
import { TextInPictures } from './TextInPictures';
import { ctrlShiftVDetail, importedLine, KEEP_CHOICES, SECRET_POLICIES, SIZE_CHOICES, sizeLabel, THEME_CHOICES, type ClearMode } from './settingsModel';
import { ShortcutSetting } from './ShortcutSetting';
import { SyncSettings } from './SyncSettings';
import './SettingsView.css';

type Save = <K extends keyof Settings>(key: K, change: Change<K>, successText?: string) => void;

// One for the page, so that saves still on their way when the view is left and shown again
// keep their turn.
const pending = new PendingSettings(async (record, successText) => (await act(api.saveSettings(record), successText)) !== undefined);

/**
 * Every setting, the encryption and the user's data. Each control shows the last application
 * information, and a change shows once "state-changed" has brought the saved record back. Saves
 * go through the page's pending record, so quick changes in a row all end up saved.
 */
export function SettingsView() {
  const { value: info } = appInfo();
  const [passphrase, setPassphrase] = useState<PassphraseMode | null>(null);
  const [clearing, setClearing] = useState<ClearMode | null>(null);

  if (!info) return <div class="settings" />;
  const { settings } = info;
  pending.seen(settings);

  const save: Save = (key, change, successText) => void pending.change(key, change, { successText });
  const desktop = desktopOf(info);
  const quick = quickPasteTexts(desktop, settings.shortcut);
  const quickPasteIs = (shortcut: string) => save('shortcut', shortcut, `Quick paste is now ${shortcut}`);

  return (
    <div class="settings">
      <h1>Settings</h1>

      <Section title="Quick paste">
        {desktop.shortcutHow === 'compositor' ? (
          <CompositorShortcut shortcut={settings.shortcut} />
        ) : (
          <ShortcutSetting shortcut={settings.shortcut} onSave={quickPasteIs} />
        )}
        {info.gnome && <GnomeSetup gnome={info.gnome} shortcut={settings.shortcut} />}
        {quick.status.length > 0 && (
          <div class="setting-detail quick-status" data-testid="quick-paste-status">
            {quick.status.map((line) => (
              <p key={line}>{line}</p>
            ))}
          </div>
        )}
        <ToggleRow
          label="Paste straight away"
          detail="After you pick a clip in quick paste, it’s pasted into the app you were using. Off: it’s only copied."
          checked={settings.autoPaste}
          onChange={(on) => save('autoPaste', on)}
        />
        <ProgramList
          label="Paste with Ctrl+Shift+V in these apps"
          detail={ctrlShiftVDetail(info.session, info.windowInFront)}
          apps={settings.ctrlShiftVApps}
          placeholder="Add, e.g. tabby"
          addName="Add an app that pastes with Ctrl+Shift+V"
          removeName={(name) => `Stop using Ctrl+Shift+V in ${name}`}
          onSave={(change) => save('ctrlShiftVApps', change)}
        />
      </Section>

      <Section title="Recording">
        <ToggleRow
          label="Pause recording"
          detail="Nothing new is saved until you turn this off."
          checked={settings.paused}
          // By its own command, in turn with the saves: no toast, and a refusal shows nothing.
          onChange={(on) => {
            const setPaused = (paused: boolean) => api.setPaused(paused).then(() => true, () => false);
            void pending.change('paused', on, { via: setPaused });
          }}
        />
        <ToggleRow
          label="Keep pictures"
          detail={`Screenshots and copied images, up to ${settings.imageLimitMb} MB each.`}
          checked={settings.captureImages}
          onChange={(on) => save('captureImages', on)}
        />
        <TextInPictures
          settings={settings}
          packs={info.textLanguagePacks ?? []}
          onFind={(on) => save('findTextInPictures', on)}
          onLanguages={(change) => save('textLanguages', change)}
        />
        {info.primarySelection !== false && (
          <ToggleRow
            label="Also keep selected text"
            detail="Text you select is saved like a copy once you’ve stopped selecting. The same privacy rules apply."
            checked={settings.keepSelectedText}
            onChange={(on) => save('keepSelectedText', on)}
          />
        )}
        <ToggleRow
          label="Keep the clipboard when an app closes"
          detail="What you copied stays ready to paste after the app you copied it in has quit."
          checked={settings.keepClipboard}
          onChange={(on) => save('keepClipboard', on)}
        />
        <ToggleRow
          label="Paste formatted text as plain text"
          detail="Leaves out the fonts, links and tables a copy came with. Alt+Enter does this for one paste."
          checked={settings.pastePlainText}
          onChange={(on) => save('pastePlainText', on)}
        />
        <SettingRow label="Passwords and keys" detail="Card numbers, API keys, private keys and tokens are spotted before they’re saved.">
          <Select
            name="Passwords and keys"
            value={settings.secretPolicy}
            choices={SECRET_POLICIES}
            onChange={(v) => save('secretPolicy', v as Settings['secretPolicy'])}
          />
        </SettingRow>
        <ExcludedApps
          apps={settings.excludedApps}
          platform={info.platform}
          session={info.session}
          onSave={(change) => save('excludedApps', change)}
        />
      </Section>

      <Section title="Keeping">
        <SettingRow label="Keep copies for" detail="Pinned clips and clips in folders are kept forever.">
          <Select
            name="Keep copies for"
            value={String(settings.keepDays)}
            choices={KEEP_CHOICES.map((c) => ({ value: String(c.value), label: c.label }))}
            onChange={(v) => save('keepDays', Number(v))}
          />
        </SettingRow>
        <SettingRow label="At most" detail="The oldest go first when there are more.">
          <Select
            name="At most"
            value={String(settings.maxItems)}
            choices={SIZE_CHOICES.map((n) => ({ value: String(n), label: sizeLabel(n) }))}
            onChange={(v) => save('maxItems', Number(v))}
          />
        </SettingRow>
      </Section>

      <Section title="Encryption">
        <Encryption vault={info.vault} onDialog={setPassphrase} />
      </Section>

      <Section title="Sync">
        <SyncSettings />
      </Section>

      <Section title="Start-up and look">
        <StartAtLogin
          platform={info.platform}
          autostart={info.autostart}
          checked={settings.launchAtLogin}
          onChange={(on) => save('launchAtLogin', on)}
        />
        <ToggleRow
          label="Start hidden"
          detail="Don’t show this window when Fennimar starts."
          checked={settings.startHidden}
          onChange={(on) => save('startHidden', on)}
        />
        <SettingRow label="Theme">
          <div class="seg" role="group" aria-label="Theme">
            {THEME_CHOICES.map((c) => (
              <button
                key={c.value}
                type="button"
                class={settings.theme === c.value ? 'on' : ''}
                aria-pressed={settings.theme === c.value}
                onClick={() => save('theme', c.value)}
              >
                {c.label}
              </button>
            ))}
          </div>
        </SettingRow>
        <QuitRow />
      </Section>

      <YourData info={info} onClear={setClearing} />

      {passphrase && <PassphraseDialog mode={passphrase} onClose={() => setPassphrase(null)} />}
      {clearing && <ClearDialog mode={clearing} onClose={() => setClearing(null)} />}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <section aria-label={title}>
      <h2>{title}</h2>
      <div class="card">{children}</div>
    </section>
  );
}

interface SettingRowProps {
  label: ComponentChildren;
  detail?: ComponentChildren;
  icon?: ComponentChildren;
  children: ComponentChildren;
}

/** A label and a detail taking the free width, the control at the right. */
function SettingRow({ label, detail, icon, children }: SettingRowProps) {
  return (
    <div class="setting">
      {icon}
      <div class="setting-text">
        <span class="setting-label">{label}</span>
        {detail !== undefined && <span class="setting-detail">{detail}</span>}
      </div>
      {children}
    </div>
  );
}

interface SelectProps {
  name: string;
  value: string;
  choices: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}

/** A drop-down that keeps showing `value` until the owner passes a new one. */
function Select({ name, value, choices, onChange }: SelectProps) {
  return (
    <select
      class="input"
      aria-label={name}
      value={value}
      onChange={(e) => {
        const picked = e.currentTarget.value;
        e.currentTarget.value = value;
        onChange(picked);
      }}
    >
      {choices.map((c) => (
        <option key={c.value} value={c.value}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

function Encryption({ vault, onDialog }: { vault: AppInfo['vault']; onDialog: (mode: PassphraseMode) => void }) {
  if (vault === 'off') {
    return (
      <SettingRow
        key="off"
        icon={<Icon name="shield-check" size={22} class="vault-icon faint" />}
        label="Encrypt my history"
        detail="Clips, pictures and snippets are encrypted on disk with a passphrase (Argon2id + XChaCha20-Poly1305). You’ll enter it each time Fennimar starts. There’s no way to recover a forgotten passphrase."
      >
        <button type="button" class="btn primary" onClick={() => onDialog('enable')}>
          <Icon name="lock" size={15} />
          Turn on
        </button>
      </SettingRow>
    );
  }
  return (
    <>
      <SettingRow
        key="on"
        icon={<Icon name="shield-check" size={22} class="vault-icon ok" />}
        label="Your history is encrypted"
        detail="Search still works: clips are decrypted in memory while Fennimar is unlocked."
      >
        <button type="button" class="btn" onClick={() => void act(api.vaultLock(), 'Locked')}>
          <Icon name="lock" size={15} />
          Lock now
        </button>
      </SettingRow>
      <div class="row vault-actions">
        <button type="button" class="btn small" onClick={() => onDialog('change')}>
          <Icon name="key-round" size={14} />
          Change passphrase
        </button>
        <button type="button" class="btn small ghost" onClick={() => onDialog('disable')}>
          Turn encryption off
        </button>
      </div>
    </>
  );
}

function YourData({ info, onClear }: { info: AppInfo; onClear: (mode: ClearMode) => void }) {
  const exportHistory = async () => {
    const path = await act(api.exportHistory());
    if (typeof path === 'string') showToast(`Saved to ${path}`);
  };
  // The desktop's file chooser; cancelling it says nothing.
  const exportHistoryAs = async () => {
    const path = await act(api.exportHistoryAs());
    if (typeof path === 'string') showToast(`Saved to ${path}`);
  };
  // The desktop's file chooser again; cancelling it says nothing.
  const importHistory = async () => {
    const counts = await act(api.importHistoryChosen());
    if (counts && typeof counts === 'object') showToast(importedLine(counts.added, counts.merged));
  };
  return (
    <section aria-label="Your data">
      <h2>Your data</h2>
      <div class="row wrap">
        <button type="button" class="btn" onClick={() => void exportHistory()}>
          <Icon name="download" size={15} />
          Export as JSON
        </button>
        <button type="button" class="btn" onClick={() => void exportHistoryAs()}>
          Export to…
        </button>
        <button type="button" class="btn" onClick={() => void importHistory()}>
          <Icon name="upload" size={15} />
          Import…
        </button>
        <button type="button" class="btn" onClick={() => onClear('history')}>
          <Icon name="trash" size={15} />
          Clear history
        </button>
        <button type="button" class="btn ghost danger" onClick={() => onClear('everything')}>
          Delete everything
        </button>
      </div>
      <p class="small faint data-line">
        Stored only on this computer, in <code class="selectable">{info.dataDir}</code>. Fennimar never goes online. Version{' '}
        {info.version}.
      </p>
    </section>
  );
}
