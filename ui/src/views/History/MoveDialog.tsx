import { Modal } from '../../components/Modal/Modal';
import { act } from '../../lib/act';
import { api } from '../../lib/api';
import type { ClipRow, Folder } from '../../lib/types';

interface MoveDialogProps {
  row: ClipRow;
  folders: readonly Folder[];
  onClose: () => void;
}

/** Files a clip in a folder or takes it out; closes after the move, whether it worked or not. */
export function MoveDialog({ row, folders, onClose }: MoveDialogProps) {
  const move = async (folder: number | null, done: string) => {
    await act(api.move([row.id], folder), done);
    onClose();
  };
  return (
    <Modal title="File in a folder" onClose={onClose}>
      <div class="stack tight">
        {folders.length === 0 && <p class="muted move-none">No folders yet. Make one with the + next to Folders in the sidebar.</p>}
        {folders.map((folder) => (
          <button
            key={folder.id}
            type="button"
            class={`pick${folder.id === row.folderId ? ' on' : ''}`}
            onClick={() => move(folder.id, `Filed in ${folder.name}`)}
          >
            <span class="pick-square" style={{ background: folder.color }} />
            <span class="grow">{folder.name}</span>
            <span class="pick-count mono">{folder.count}</span>
          </button>
        ))}
        {row.folderId !== null && (
          <button type="button" class="pick" onClick={() => move(null, 'Taken out of its folder')}>
            <span class="grow">Take out of its folder</span>
          </button>
        )}
      </div>
    </Modal>
  );
}
