// Key names as the pages read them. Pure, no DOM.

/** The parts of a keyboard event read here. */
export interface NamedKey {
  key: string;
  code?: string;
}

/**
 * The key's name, mended where WebKitGTK leaves it out: on X11 it gives Shift+Tab (the keysym
 * ISO_Left_Tab) the key "Unidentified", with the code of the Tab key.
 */
export function keyName(event: NamedKey): string {
  if (event.key === 'Unidentified' && event.code === 'Tab') return 'Tab';
  return event.key;
}
