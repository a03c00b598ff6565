import { memo } from 'preact/compat';
import { useState } from 'preact/hooks';
import { Highlighted } from '../../components/Highlighted/Highlighted';
import { Icon } from '../../components/Icon/Icon';
import { KindChip } from '../../components/KindChip/KindChip';
import { Thumbnail } from '../../components/Thumbnail/Thumbnail';
import { relativeTime } from '../../lib/format';
import { styleAttribute } from '../../lib/styleAttribute';
import type { ClipRow, Folder } from '../../lib/types';
import { copyClip } from './copyClip';
import { isFresh, metaParts } from './history';
import { rowName } from './rowName';

interface ClipRowProps {
  row: ClipRow;
  /** Position in the list, from 0. */
  n: number;
  /** Shown at once rather than with the entrance, for good when so at the row's first draw. */
  still?: boolean;
  now: number;
  selected: boolean;
  folders: readonly Folder[] | undefined;
  onSelect: (id: number) => void;
}

function RowBody({ row }: { row: ClipRow }) {
  if (row.kind === 'image') {
    return (
      <div class="clip-picture">
        <Thumbnail id={row.id} alt={row.preview} />
        {row.inPicture ? (
          <span class="clip-found">
            <span class="clip-found-note faint small">
              <Icon name="scan-text" size={13} />
              Found in the picture
            </span>
            <Highlighted snippet={row.snippet} text={row.preview} />
          </span>
        ) : (
          <span class="muted">{row.preview}</span>
        )}
      </div>
    );
  }
  if (row.kind === 'color') {
    return (
      <div class="clip-color mono">
        <span class="clip-swatch" ref={styleAttribute({ background: row.preview })} /> {row.preview}
      </div>
    );
  }
  const mono = row.kind === 'code' || row.kind === 'path';
  return (
    <div class={`clip-text${mono ? ' mono' : ''}${row.sensitive ? ' sensitive' : ''}`}>
      {row.locked ? 'Locked' : <Highlighted snippet={row.snippet} text={row.preview} />}
    </div>
  );
}

/** Whether a row must be drawn again: `still` counts at its first draw only, so a change of it
 * alone (as when a search replaces the list on show) draws nothing. */
function sameRow(a: ClipRowProps, b: ClipRowProps): boolean {
  return a.row === b.row && a.n === b.n && a.now === b.now && a.selected === b.selected && a.folders === b.folders && a.onSelect === b.onSelect;
}

/** The element id of a clip's row, for the list's active descendant. */
export function clipRowId(id: number): string {
  return `clip-row-${id}`;
}

/** One clip in the list: kind chip, body with its meta line, and the pin and position marks.
 * Drawn again only when its own props change, so typing in the search field stays cheap. */
export const ClipRowView = memo(function ClipRowView({ row, n, still, now, selected, folders, onSelect }: ClipRowProps) {
  const [entrance] = useState(() => !still);
  const folder = row.folderId === null ? undefined : folders?.find((f) => f.id === row.folderId);
  const classes = ['clip'];
  if (selected) classes.push('selected');
  if (isFresh(row.createdAt, now)) classes.push('fresh');
  return (
    <div
      class={classes.join(' ')}
      id={clipRowId(row.id)}
      role="option"
      aria-selected={selected}
      aria-label={rowName(row, now, folders)}
      data-clip-id={row.id}
      ref={styleAttribute(entrance ? { animationDelay: `${Math.min(n, 12) * 18}ms` } : { animation: 'none' })}
      onClick={() => onSelect(row.id)}
      onDblClick={() => copyClip(row)}
    >
      <KindChip kind={row.kind} />
      <div class="clip-body grow">
        <RowBody row={row} />
        <div class="clip-meta">
          <span>{relativeTime(row.usedAt, now)}</span>
          {metaParts(row).map((part) => (
            <span key={part}>{part}</span>
          ))}
          {folder && (
            <span class="clip-folder" ref={styleAttribute({ '--folder': folder.color })}>
              · {folder.name}
            </span>
          )}
        </div>
      </div>
      <div class="clip-side">
        {row.pinned && (
          <span class="clip-pin" role="img" aria-label="Pinned" data-tip="Pinned">
            <Icon name="pin" size={14} />
          </span>
        )}
        {n < 9 && (
          <span class="nth mono" aria-hidden="true">
            {n + 1}
          </span>
        )}
      </div>
    </div>
  );
}, sameRow);
