import type { ComponentChildren } from 'preact';
import { useId } from 'preact/hooks';
import './ToggleRow.css';

interface ToggleRowProps {
  label: ComponentChildren;
  detail?: ComponentChildren;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

/**
 * A setting row that is one label: clicking anywhere on it flips the switch. The switch is named
 * by the label alone and described by the detail, so a screen reader says "Pause recording,
 * switch, off" and then the detail, not the two run together as one name.
 */
export function ToggleRow({ label, detail, checked, onChange, disabled }: ToggleRowProps) {
  const id = useId();
  return (
    <label class="toggle setting">
      <span class="toggle-text">
        <span class="toggle-label" id={`${id}-label`}>
          {label}
        </span>
        {detail !== undefined && (
          <span class="toggle-detail" id={`${id}-detail`}>
            {detail}
          </span>
        )}
      </span>
      <input
        type="checkbox"
        role="switch"
        aria-labelledby={`${id}-label`}
        aria-describedby={detail !== undefined ? `${id}-detail` : undefined}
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
