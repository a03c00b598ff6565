import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Shortcut } from '../../components/Shortcut/Shortcut';
import { shortcutFromKey } from '../../lib/format';
import { SHORTCUT_PRESETS } from './settingsModel';

interface ShortcutSettingProps {
  shortcut: string;
  onSave: (shortcut: string) => void;
}

/**
 * The quick-paste shortcut: a button that opens the recorder, then the presets. The recorder
 * swallows every key; Escape or leaving it ends recording unchanged, and the first key press
 * that makes a shortcut ends it and saves that shortcut.
 */
export function ShortcutSetting({ shortcut, onSave }: ShortcutSettingProps) {
  const [recording, setRecording] = useState(false);
  const recorder = useRef<HTMLInputElement>(null);

  // Before the recorder is painted: a key pressed as soon as it shows must reach it, not the page.
  useLayoutEffect(() => {
    if (recording) recorder.current?.focus();
  }, [recording]);

  const onKeyDown = (e: KeyboardEvent) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') {
      setRecording(false);
      return;
    }
    const pressed = shortcutFromKey(e);
    if (pressed === null) return;
    setRecording(false);
    onSave(pressed);
  };

  return (
    <>
      <div class="setting">
        <div class="setting-text">
          <span class="setting-label">Shortcut</span>
          <span class="setting-detail">Opens quick paste from any app.</span>
        </div>
        {recording ? (
          <input
            ref={recorder}
            class="input recorder"
            type="text"
            placeholder="Press keys…"
            aria-label="New shortcut"
            value=""
            onKeyDown={onKeyDown}
            onInput={(e) => {
              e.currentTarget.value = '';
            }}
            onBlur={() => setRecording(false)}
          />
        ) : (
          <button type="button" class="btn shortcut-button" onClick={() => setRecording(true)}>
            <Shortcut accel={shortcut} />
            Change
          </button>
        )}
      </div>
      <div class="setting row wrap shortcut-presets" role="group" aria-label="Presets">
        {SHORTCUT_PRESETS.map((preset) => (
          <button
            key={preset}
            type="button"
            class={`chip${preset === shortcut ? ' on' : ''}`}
            aria-pressed={preset === shortcut}
            onClick={() => onSave(preset)}
          >
            {preset}
          </button>
        ))}
      </div>
    </>
  );
}
