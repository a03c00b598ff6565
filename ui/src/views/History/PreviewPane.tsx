import { useEffect, useState } from 'preact/hooks';
import { Icon } from '../../components/Icon/Icon';
import { KeyCap } from '../../components/KeyCap/KeyCap';
import { KindChip } from '../../components/KindChip/KindChip';
import { act, errorText } from '../../lib/act';
import { api } from '../../lib/api';
import { onEvent } from '../../lib/events';
import { colorFormats, contrastInk, kindInfo, parseColor, visibleText } from '../../lib/format';
import { showToast } from '../../lib/toasts';
import type { ClipDetail, ClipRow, Folder } from '../../lib/types';
import { copyClip } from './copyClip';
import { deleteClips } from '../../lib/deleteClips';
import { hostOf, previewLine } from './history';
import { MoveDialog } from './MoveDialog';
import { SaveSnippetDialog } from './SaveSnippetDialog';

interface PreviewPaneProps {
  row: ClipRow;
  folders: readonly Folder[] | undefined;
  now: number;
}

type Fetched = { detail: ClipDetail } | { error: string };

function ColorCard({ text }: { text: string }) {
  const colour = parseColor(text);
  if (!colour) return null;
  return (
    <div class="color-card">
      <div class="color-swatch" style={{ background: text, color: contrastInk(colour) }}>
        <span class="mono">{text}</span>
      </div>
      {colorFormats(colour).map(({ label, value }) => (
        <button
          key={label}
          type="button"
          class="color-row"
          data-tip="Copy"
          onClick={() =>
            navigator.clipboard.writeText(value).then(
              () => showToast(`${label} copied`),
              () => {
                // Without clipboard access there is nothing to report.
              },
            )
          }
        >
          <span class="faint">{label}</span>
          <code class="grow">{value}</code>
          <Icon name="copy" size={13} />
        </button>
      ))}
    </div>
  );
}

function CodeLines({ text }: { text: string }) {
  return (
    <div class="code">
      {text.split('\n').map((line, i) => (
        <div key={i} class="code-line">
          <span class="code-no">{i + 1}</span>
          <span class="code-text">{line === '' ? ' ' : line}</span>
        </div>
      ))}
    </div>
  );
}

/** The selected clip in full, with its actions. Made anew for each clip. */
export function PreviewPane({ row, folders, now }: PreviewPaneProps) {
  const [fetched, setFetched] = useState<Fetched | null>(null);
  const [revealed, setRevealed] = useState(false);
  const [dialog, setDialog] = useState<'move' | 'snippet' | null>(null);

  // Fetched when drawn and again when the clip was used, not on every refresh of the list.
  useEffect(() => {
    let current = true;
    // A picture never shows larger than the window: larger pictures come at that size, so that
    // the page does not hold a huge one decoded whole.
    const side = Math.ceil(Math.max(window.innerWidth, window.innerHeight) * (window.devicePixelRatio || 1));
    api.detail(row.id, true, side).then(
      (detail) => current && setFetched({ detail }),
      (error) => current && setFetched({ error: errorText(error) }),
    );
    return () => {
      current = false;
    };
  }, [row.id, row.usedAt]);

  // A picture's words are read in the background, after it was stored: until they have come,
  // each change of the history asks again for them (with the small picture, not the whole).
  const waitingForWords =
    row.kind === 'image' && fetched !== null && 'detail' in fetched && !fetched.detail.pictureText;
  useEffect(() => {
    if (!waitingForWords) return undefined;
    let current = true;
    const stop = onEvent('clips-changed', () => {
      api.detail(row.id, false).then(
        (small) => {
          if (!current || !small.pictureText) return;
          setFetched((was) => (was && 'detail' in was ? { detail: { ...was.detail, pictureText: small.pictureText } } : was));
        },
        () => {
          // The words stay away until the next change; the picture is shown as it was.
        },
      );
    });
    return () => {
      current = false;
      stop();
    };
  }, [row.id, waitingForWords]);

  const detail = fetched && 'detail' in fetched ? fetched.detail : null;
  const text = detail?.text ?? '';
  const info = kindInfo(row.kind);
  const inFolder = row.folderId !== null;

  return (
    <div class="preview" data-clip-id={row.id}>
      <div class="preview-head">
        <KindChip kind={row.kind} size={38} />
        <div class="grow">
          <div class="preview-kind">{info.label}</div>
          <div class="preview-line faint small">{previewLine(row, now)}</div>
        </div>
      </div>
      <div class="preview-actions">
        <button
          type="button"
          class="btn primary"
          disabled={row.locked}
          aria-keyshortcuts="Enter Alt+Enter"
          data-tip="Alt+↵ copies it as plain text"
          onClick={(e) => copyClip(row, e.altKey)}
        >
          <Icon name="copy" size={15} />
          Copy
          <KeyCap hint>↵</KeyCap>
        </button>
        <button
          type="button"
          class={`btn${row.pinned ? ' on' : ''}`}
          aria-keyshortcuts="P"
          onClick={() => act(api.pin([row.id], !row.pinned), row.pinned ? 'Unpinned' : 'Pinned')}
        >
          <Icon name={row.pinned ? 'pin-off' : 'pin'} size={15} />
          {row.pinned ? 'Unpin' : 'Pin'}
          <KeyCap hint>P</KeyCap>
        </button>
        <button type="button" class="btn" onClick={() => setDialog('move')}>
          <Icon name="folder-input" size={15} />
          {inFolder ? 'Move' : 'File'}
        </button>
        {row.kind !== 'image' && (
          <button
            type="button"
            class="btn icon"
            data-tip="Save as snippet"
            aria-label="Save as snippet"
            onClick={() => setDialog('snippet')}
          >
            <Icon name="sparkles" size={15} />
          </button>
        )}
        <button
          type="button"
          class="btn icon danger"
          data-tip="Delete (Del)"
          aria-label="Delete"
          aria-keyshortcuts="Delete"
          onClick={() => void deleteClips([row.id])}
        >
          <Icon name="trash" size={15} />
        </button>
      </div>
      <div class="preview-body selectable">
        {fetched && 'error' in fetched && <p class="preview-error muted">{fetched.error}</p>}
        {row.kind === 'image' && detail?.image && (
          <div class="image-frame">
            {/* A damaged picture file reads but doesn't decode: it is as good as missing. */}
            <img
              src={detail.image}
              alt={row.preview}
              draggable={false}
              onError={() => setFetched({ error: 'The picture file is missing' })}
            />
          </div>
        )}
        {row.kind === 'image' && detail?.pictureText && (
          <div class="picture-text">
            <div class="picture-text-head">
              <span class="picture-text-title grow">Text in this picture</span>
              <button
                type="button"
                class="btn"
                onClick={() => act(api.copyPictureText(row.id), 'Copied')}
              >
                <Icon name="copy" size={15} />
                Copy text
              </button>
            </div>
            <div class="text">{visibleText(detail.pictureText)}</div>
          </div>
        )}
        {row.kind === 'color' && <ColorCard text={text || row.preview} />}
        {row.kind === 'link' && text !== '' && (
          <div class="link-card">
            <span class="link-host grow">{hostOf(text)}</span>
            <button type="button" class="btn" onClick={() => act(api.openLink(text))}>
              <Icon name="external-link" size={15} />
              Open in browser
            </button>
          </div>
        )}
        {(row.kind === 'path' || row.kind === 'files') && text !== '' && (
          <button type="button" class="btn reveal" onClick={() => act(api.revealPath(text.split('\n')[0]))}>
            <Icon name="folder-open" size={15} />
            Show in folder
          </button>
        )}
        {row.kind !== 'image' &&
          detail &&
          (row.sensitive && !revealed ? (
            <button type="button" class="secret" onClick={() => setRevealed(true)}>
              Hidden because it looks like a password or key. Click to show it. It’s deleted 15 minutes after it was
              copied.
            </button>
          ) : row.kind === 'code' ? (
            <CodeLines text={visibleText(text)} />
          ) : (
            <div class={`text${row.kind === 'path' || row.kind === 'files' || row.kind === 'number' ? ' mono' : ''}`}>
              {visibleText(text)}
            </div>
          ))}
      </div>
      {dialog === 'move' && <MoveDialog row={row} folders={folders ?? []} onClose={() => setDialog(null)} />}
      {dialog === 'snippet' && <SaveSnippetDialog body={text} onClose={() => setDialog(null)} />}
    </div>
  );
}
