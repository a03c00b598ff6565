// A whole settings record for the settings view's tests.
import type { Settings } from '../../lib/types';

export const SETTINGS: Settings = {
  shortcut: 'Ctrl+Alt+V',
  autoPaste: true,
  paused: false,
  captureImages: true,
  imageLimitMb: 20,
  secretPolicy: 'mask',
  excludedApps: ['keepassxc'],
  keepDays: 30,
  maxItems: 5000,
  launchAtLogin: false,
  startHidden: false,
  theme: 'system',
  findTextInPictures: true,
  textLanguages: ['eng'],
  ctrlShiftVApps: [],
  keepSelectedText: false,
  pastePlainText: false,
  keepClipboard: true,
};
