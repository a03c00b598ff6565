// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { ClipRowView } from '../views/History/ClipRow';
import { QuickEntryRow } from '../views/QuickWindow/QuickEntryRow';
import { styleText } from './styleAttribute';
import type { ClipRow } from './types';

describe('styleText', () => {
  it.each([
    ['camelCase names in kebab-case', { animationDelay: '36ms' }, 'animation-delay: 36ms;'],
    ['several declarations in order', { width: '26px', height: '26px' }, 'width: 26px; height: 26px;'],
    ['custom properties as they are', { '--k': '#f80' }, '--k: #f80;'],
    ['colour functions whole', { background: 'rgb(1, 2, 3)' }, 'background: rgb(1, 2, 3);'],
    ['missing and empty values left out', { color: undefined, width: '', height: '4px' }, 'height: 4px;'],
    ['a value that would end its declaration left out', { color: 'red; position: fixed' }, ''],
    ['a value with quotes or braces left out', { background: 'url("x")', color: '}' }, ''],
  ])('%s', (_, style, text) => {
    expect(styleText(style)).toBe(text);
  });
});

// Every element's `style` getter, counted: the rows must never reach the style object, which
// keeps a removed row in WebKit's memory for good.
function countStyleReads(): { reads: () => number; restore: () => void } {
  let reads = 0;
  const restores: (() => void)[] = [];
  for (const sample of [document.createElement('div'), document.createElementNS('http://www.w3.org/2000/svg', 'svg')]) {
    let owner: object | null = sample;
    while (owner && !Object.getOwnPropertyDescriptor(owner, 'style')) owner = Object.getPrototypeOf(owner);
    if (!owner) continue;
    const descriptor = Object.getOwnPropertyDescriptor(owner, 'style')!;
    if ((descriptor.get as { counted?: boolean }).counted) continue;
    const get = function (this: Element) {
      // happy-dom reads it itself to keep it in step with the attribute; WebKit does not.
      if (!new Error().stack!.split('\n')[2].includes('happy-dom')) reads++;
      return descriptor.get!.call(this);
    };
    get.counted = true;
    Object.defineProperty(owner, 'style', { ...descriptor, get });
    const from = owner;
    restores.push(() => Object.defineProperty(from, 'style', descriptor));
  }
  return { reads: () => reads, restore: () => restores.forEach((r) => r()) };
}

const clip = (over: Partial<ClipRow> = {}): ClipRow => ({
  id: 7,
  kind: 'text',
  preview: 'a copied line',
  snippet: null,
  source: null,
  createdAt: 0,
  usedAt: 0,
  uses: 1,
  lines: 1,
  pinned: false,
  folderId: 3,
  sensitive: false,
  locked: false,
  bytes: 13,
  width: null,
  height: null,
  ...over,
});

describe('list rows', () => {
  const root = document.createElement('div');
  afterEach(() => act(() => render(null, root)));

  it.each([
    [
      'a quick-window row',
      <QuickEntryRow entry={{ type: 'clip', clip: clip() }} index={0} selected onChoose={() => {}} />,
      [['.kind-chip', 'width: 26px; height: 26px;']],
    ],
    [
      'a history row with its entrance, folder and colour swatch',
      <ClipRowView
        row={clip({ kind: 'color', preview: '#ff8800' })}
        n={2}
        now={0}
        selected={false}
        folders={[{ id: 3, name: 'Work', color: '#3366ff' } as never]}
        onSelect={() => {}}
      />,
      [
        ['.clip', 'animation-delay: 36ms;'],
        ['.kind-chip', 'width: 30px; height: 30px;'],
        ['.clip-swatch', 'background: #ff8800;'],
        ['.clip-meta span:last-child', '--folder: #3366ff;'],
      ],
    ],
    [
      'a history row drawn still',
      <ClipRowView row={clip()} n={0} still now={0} selected={false} folders={[]} onSelect={() => {}} />,
      [['.clip', 'animation: none;']],
    ],
  ])('%s: inline styles as attributes, its style objects never touched', (_, row, expected) => {
    const counter = countStyleReads();
    try {
      act(() => render(row, root));
      for (const [selector, text] of expected) expect(root.querySelector(selector)!.getAttribute('style')).toBe(text);
      act(() => render(null, root));
      expect(counter.reads()).toBe(0);
    } finally {
      counter.restore();
    }
  });
});
