import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useState } from 'preact/hooks';
import { Highlighted } from '../components/Highlighted/Highlighted';
import { Icon } from '../components/Icon/Icon';
import { KeyCap } from '../components/KeyCap/KeyCap';
import { KindChip } from '../components/KindChip/KindChip';
import { DialogLayer, Modal } from '../components/Modal/Modal';
import { Shortcut } from '../components/Shortcut/Shortcut';
import { ToastStack } from '../components/ToastStack/ToastStack';
import { ToggleRow } from '../components/ToggleRow/ToggleRow';
import { KINDS } from '../lib/format';
import { applyTheme } from '../lib/theme';
import { showToast } from '../lib/toasts';
import type { Theme } from '../lib/types';
import './gallery.css';

const TOKENS = [
  'bg', 'panel', 'raise', 'hover', 'line', 'line-strong', 'text', 'muted', 'faint', 'hl', 'hl-ink', 'hl-soft',
  'danger', 'ok', 'k-link', 'k-code', 'k-email', 'k-number', 'k-path', 'k-image', 'k-color', 'k-text', 'k-snippet',
];

const FOLDER_COLOURS = ['#73c2ff', '#b89cff', '#ff94c8', '#6ef0a8', '#ffb25c', '#ffe45c'];

function Section({ title, id, children }: { title: string; id: string; children: ComponentChildren }) {
  return (
    <section class="gallery-section" data-testid={id}>
      <h2 class="gallery-heading">{title}</h2>
      {children}
    </section>
  );
}

function initialTheme(): Theme {
  const asked = new URLSearchParams(location.search).get('theme');
  return asked === 'dark' || asked === 'light' ? asked : 'system';
}

export function Gallery() {
  const [theme, setTheme] = useState<Theme>(initialTheme);
  const [dialog, setDialog] = useState(false);
  const [toggles, setToggles] = useState({ autoPaste: true, captureImages: false, startHidden: false });
  const [chip, setChip] = useState('7 days');
  const [swatch, setSwatch] = useState(FOLDER_COLOURS[0]);
  const [seg, setSeg] = useState('System');

  // Before the next paint, so no frame is drawn in the old theme.
  useLayoutEffect(() => applyTheme(theme), [theme]);

  return (
    <div class="gallery">
      <header class="row gallery-top">
        <h1>Components</h1>
        <span class="grow" />
        <div class="seg" role="group" aria-label="Theme" data-testid="theme-switch">
          {(['system', 'dark', 'light'] as const).map((t) => (
            <button type="button" class={theme === t ? 'on' : ''} aria-pressed={theme === t} onClick={() => setTheme(t)}>
              {t[0].toUpperCase() + t.slice(1)}
            </button>
          ))}
        </div>
      </header>

      <Section title="Tokens" id="tokens">
        <div class="gallery-tokens">
          {TOKENS.map((token) => (
            <div class="gallery-token">
              <span class="gallery-token-sample" style={{ background: `var(--${token})` }} />
              <span class="mono small">--{token}</span>
            </div>
          ))}
        </div>
      </Section>

      <Section title="Type" id="type">
        <div class="stack tight">
          <h1>Everything you copied, in one place</h1>
          <p class="gallery-p">Body text is Geist at 14 px. Ünïcödé, кириллица, tiếng Việt.</p>
          <p class="gallery-p small muted">Small muted text · 12.5 px</p>
          <p class="gallery-p faint">Faint text for counts</p>
          <p class="gallery-p danger-text">Danger text</p>
          <p class="gallery-p mono">const mono = 'Geist Mono'; // ─┼─ ▓</p>
        </div>
      </Section>

      <Section title="Kind chips" id="kind-chips">
        <div class="row wrap">
          {KINDS.map((k) => (
            <span class="gallery-labelled">
              <KindChip kind={k.kind} />
              <span class="small muted">{k.label}</span>
            </span>
          ))}
          <span class="gallery-labelled">
            <KindChip kind="snippet" />
            <span class="small muted">Snippet</span>
          </span>
        </div>
        <div class="row wrap">
          <KindChip kind="link" size={22} />
          <KindChip kind="code" size={40} />
          <KindChip kind="no-such-kind" />
        </div>
      </Section>

      <Section title="Key caps and shortcuts" id="keys">
        <div class="row wrap">
          <KeyCap>Esc</KeyCap>
          <Shortcut accel="Ctrl+Alt+V" />
          <Shortcut accel="CommandOrControl+Shift+V" />
          <Shortcut accel="Ctrl+`" />
          <button type="button" class="btn primary">
            Paste <KeyCap>Enter</KeyCap>
          </button>
        </div>
      </Section>

      <Section title="Highlighted text" id="highlights">
        <div class="stack">
          <p class="gallery-p" data-testid="highlight-snippet">
            <Highlighted snippet={'…the \u0001quarterly\u0002 report is due on \u0001Friday\u0002…'} text="fallback" />
          </p>
          <p class="gallery-p" data-testid="highlight-fallback">
            <Highlighted snippet={null} text="No search: the plain preview is shown." />
          </p>
          <p class="gallery-p gallery-narrow" data-testid="highlight-wrapped">
            Wrapped: <mark class="hl">a highlighted piece long enough to break over two lines</mark> keeps both ends.
          </p>
          <p class="gallery-p">
            <span class="hl big">Nothing copied yet</span>
          </p>
        </div>
      </Section>

      <Section title="Toggle rows" id="toggles">
        <div class="gallery-settings">
          <ToggleRow
            label="Paste after choosing"
            detail="Quick paste puts the clip into the program in front."
            checked={toggles.autoPaste}
            onChange={(v) => setToggles({ ...toggles, autoPaste: v })}
          />
          <ToggleRow
            label="Record pictures"
            checked={toggles.captureImages}
            onChange={(v) => setToggles({ ...toggles, captureImages: v })}
          />
          <div class="setting row">
            <span class="grow toggle-label">Keep history for</span>
            <select class="input small" aria-label="Keep history for">
              <option>30 days</option>
              <option>Forever</option>
            </select>
          </div>
          <ToggleRow label="Start hidden" detail="Unavailable here" checked={false} onChange={() => {}} disabled />
        </div>
      </Section>

      <Section title="Buttons" id="buttons">
        <div class="row wrap">
          <button type="button" class="btn">
            <Icon name="copy" /> Copy
          </button>
          <button type="button" class="btn primary">Unlock</button>
          <button type="button" class="btn on">
            <Icon name="pin" /> Pinned
          </button>
          <button type="button" class="btn icon" aria-label="Search">
            <Icon name="search" />
          </button>
          <button type="button" class="btn small">Small</button>
          <button type="button" class="btn ghost">Ghost</button>
          <button type="button" class="btn danger">
            <Icon name="trash" /> Delete
          </button>
          <button type="button" class="btn danger-fill">Clear history</button>
          <button type="button" class="btn" disabled>
            Disabled
          </button>
        </div>
        <div class="row wrap">
          <button type="button" class="icon-btn" aria-label="Settings">
            <Icon name="settings" />
          </button>
          <button type="button" class="icon-btn tiny" aria-label="New folder">
            <Icon name="folder-plus" size={14} />
          </button>
          <button type="button" class="link">Show the data folder</button>
        </div>
      </Section>

      <Section title="Inputs" id="inputs">
        <div class="stack gallery-inputs">
          <input class="input" placeholder="Search your clips" aria-label="Search" />
          <input class="input small" value="Ctrl+Alt+V" aria-label="Shortcut" />
          <textarea class="input" rows={3} aria-label="Body">
            Dear {'{name}'},&#10;Thank you for your note.
          </textarea>
          <select class="input" aria-label="Theme">
            <option>System</option>
            <option>Dark</option>
            <option>Light</option>
          </select>
        </div>
      </Section>

      <Section title="Chips, swatches and segments" id="chips">
        <div class="row wrap">
          {['1 day', '7 days', '30 days', 'All time'].map((c) => (
            <button type="button" class={`chip ${chip === c ? 'on' : ''}`} onClick={() => setChip(c)}>
              {c}
            </button>
          ))}
        </div>
        <div class="row wrap">
          {FOLDER_COLOURS.map((c) => (
            <button
              type="button"
              class={`swatch ${swatch === c ? 'on' : ''}`}
              style={{ background: c }}
              aria-label={c}
              onClick={() => setSwatch(c)}
            />
          ))}
        </div>
        <div class="seg">
          {['System', 'Dark', 'Light'].map((s) => (
            <button type="button" class={seg === s ? 'on' : ''} onClick={() => setSeg(s)}>
              {s}
            </button>
          ))}
        </div>
      </Section>

      <Section title="Dialog and toasts" id="overlays">
        <div class="row wrap">
          <button type="button" class="btn" data-testid="open-dialog" onClick={() => setDialog(true)}>
            Open a dialog
          </button>
          <button type="button" class="btn" data-testid="toast-ok" onClick={() => showToast('Copied to the clipboard')}>
            <Icon name="circle-check" /> Success toast
          </button>
          <button
            type="button"
            class="btn"
            data-testid="toast-error"
            onClick={() => showToast('That clip is gone', 'error')}
          >
            <Icon name="triangle-alert" /> Error toast
          </button>
        </div>
      </Section>

      {dialog && (
        <Modal title="New folder" onClose={() => setDialog(false)}>
          <div class="stack">
            <input class="input" placeholder="Folder name" aria-label="Folder name" data-testid="dialog-field" />
            <div class="row">
              {FOLDER_COLOURS.map((c) => (
                <span class={`swatch ${c === swatch ? 'on' : ''}`} style={{ background: c }} />
              ))}
            </div>
            <div class="row end">
              <button type="button" class="btn ghost" onClick={() => setDialog(false)}>
                Cancel
              </button>
              <button type="button" class="btn primary" onClick={() => setDialog(false)}>
                Create folder
              </button>
            </div>
          </div>
        </Modal>
      )}
      <DialogLayer />
      <ToastStack />
    </div>
  );
}
