interface NewFolderDialogProps {
  open: boolean;
  /** Called when the dialog closes, after a folder was made or when it was dismissed. */
  onClose: () => void;
}

// FIXME: a stand-in until the new-folder dialog is built; it shows nothing.
export function NewFolderDialog({ open }: NewFolderDialogProps) {
  if (!open) return null;
  return null;
}
