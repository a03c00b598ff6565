// The colours a new folder can take, the first being the default. No DOM, no Preact.

export const FOLDER_COLOURS: readonly string[] = ['#FFE45C', '#73C2FF', '#FF94C8', '#6EF0A8', '#B89CFF', '#FFB25C'];

/** Each offered colour as a person names it, for its button's name and tip. */
const COLOUR_NAMES: Readonly<Record<string, string>> = {
  '#FFE45C': 'Yellow',
  '#73C2FF': 'Blue',
  '#FF94C8': 'Pink',
  '#6EF0A8': 'Green',
  '#B89CFF': 'Purple',
  '#FFB25C': 'Orange',
};

/** The spoken name of an offered colour; the code itself for any other. */
export function colourName(hex: string): string {
  return COLOUR_NAMES[hex.toUpperCase()] ?? hex;
}

/** Folder names are at most this long; the field takes no more. */
export const FOLDER_NAME_MAX = 60;

/** "Make folder" needs a name that is not only spaces; Enter sends any name, for the back end to judge. */
export function canMakeFolder(name: string): boolean {
  return name.trim() !== '';
}

export function folderMadeText(name: string): string {
  return `Folder “${name.trim()}” made`;
}
