// The colours a new folder can take, the first being the default. No DOM, no Preact.

export const FOLDER_COLOURS: readonly string[] = ['#FFE45C', '#73C2FF', '#FF94C8', '#6EF0A8', '#B89CFF', '#FFB25C'];

/** Folder names are at most this long; the field takes no more. */
export const FOLDER_NAME_MAX = 60;

/** "Make folder" needs a name that is not only spaces; Enter sends any name, for the back end to judge. */
export function canMakeFolder(name: string): boolean {
  return name.trim() !== '';
}

export function folderMadeText(name: string): string {
  return `Folder “${name.trim()}” made`;
}
