// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { applyTheme } from './theme';

/** A stand-in for the system's colour-scheme preference that the test can change. */
function systemPreference(dark: boolean) {
  const listeners = new Set<() => void>();
  const list = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal('matchMedia', () => list);
  return {
    set(next: boolean) {
      dark = next;
      for (const l of [...listeners]) l();
    },
    listeners,
  };
}

const theme = () => document.documentElement.dataset.theme;

describe('applyTheme', () => {
  it('follows the system while the theme is "system" or unknown, and not once it is chosen', () => {
    const system = systemPreference(true);

    applyTheme(undefined);
    expect(theme()).toBe('dark');
    system.set(false);
    expect(theme()).toBe('light');

    applyTheme('dark');
    expect(theme()).toBe('dark');
    system.set(true);
    system.set(false);
    expect(theme()).toBe('dark');
    expect(system.listeners.size).toBe(0);

    applyTheme('system');
    expect(theme()).toBe('light');
    system.set(true);
    expect(theme()).toBe('dark');

    applyTheme('system'); // applying again does not subscribe twice
    expect(system.listeners.size).toBe(1);

    applyTheme('light');
    expect(theme()).toBe('light');
  });
});
