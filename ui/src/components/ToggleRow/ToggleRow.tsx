import type { ComponentChildren } from 'preact';
import './ToggleRow.css';

interface ToggleRowProps {
  label: ComponentChildren;
  detail?: ComponentChildren;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

/** A setting row that is one label: clicking anywhere on it flips the switch. */
export function ToggleRow({ label, detail, checked, onChange, disabled }: ToggleRowProps) {
  return (
    <label class="toggle setting">
      <span class="toggle-text">
        <span class="toggle-label">{label}</span>
        {detail !== undefined && <span class="toggle-detail">{detail}</span>}
      </span>
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        onChange={(e) => {
          // The switch keeps showing `checked` until the owner passes a new value.
          const wanted = e.currentTarget.checked;
          e.currentTarget.checked = checked;
          onChange(wanted);
        }}
      />
      <span class="switch" aria-hidden="true" />
    </label>
  );
}
