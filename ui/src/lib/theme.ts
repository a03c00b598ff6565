import type { Theme } from './types';

const DARK_QUERY = '(prefers-color-scheme: dark)';

let followed: MediaQueryList | null = null;

function followSystem(): void {
  document.documentElement.dataset.theme = followed?.matches ? 'dark' : 'light';
}

/**
 * Sets `data-theme` on the root element. "system", or no theme known yet, follows the system's
 * colour-scheme preference, also when it changes later; "dark" and "light" are taken as they are.
 */
export function applyTheme(theme: Theme | null | undefined): void {
  if (theme === 'dark' || theme === 'light') {
    followed?.removeEventListener('change', followSystem);
    followed = null;
    document.documentElement.dataset.theme = theme;
    return;
  }
  if (!followed) {
    followed = window.matchMedia(DARK_QUERY);
    followed.addEventListener('change', followSystem);
  }
  followSystem();
}
