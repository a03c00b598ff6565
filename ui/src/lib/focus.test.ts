// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { keepFocusVisible, keepTabWithin, makeBackgroundInert, tabStops } from './focus';

const drawn = Element.prototype.getClientRects;

beforeEach(() => {
  // The page lays nothing out here: every element counts as drawn but the hidden ones.
  Element.prototype.getClientRects = function (this: Element) {
    return (this.closest('[hidden]') ? [] : [new DOMRect(0, 0, 10, 10)]) as unknown as DOMRectList;
  };
  document.body.innerHTML = '';
});

afterEach(() => {
  Element.prototype.getClientRects = drawn;
});

const tab = (shiftKey = false) => new KeyboardEvent('keydown', { key: 'Tab', shiftKey, cancelable: true });
const flush = () => new Promise((done) => setTimeout(done, 0));

describe('tabStops', () => {
  it('takes the controls Tab stops at, not disabled, hidden, inert or out of the order', () => {
    document.body.innerHTML = `
      <button id="a">a</button><button disabled>x</button><input type="hidden">
      <div hidden><button>x</button></div><div inert><button>x</button></div>
      <span tabindex="-1">x</span><div id="b" tabindex="0">b</div><input id="c">`;
    expect(tabStops(document.body).map((el) => el.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('keepTabWithin', () => {
  it.each([
    ['Tab on the last stop', 'c', false, 'a'],
    ['Shift+Tab on the first stop', 'a', true, 'c'],
    ['Tab from outside', 'out', false, 'a'],
  ])('%s goes round', (_, from, shift, to) => {
    document.body.innerHTML = '<button id="out">o</button><div id="box"><button id="a">a</button><input id="b"><button id="c">c</button></div>';
    document.getElementById(from)!.focus();
    const event = tab(shift);
    expect(keepTabWithin(document.getElementById('box')!, event)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe(to);
  });

  it('leaves Tab inside to the browser, and other keys alone', () => {
    document.body.innerHTML = '<div id="box"><button id="a">a</button><button id="b">b</button></div>';
    document.getElementById('a')!.focus();
    expect(keepTabWithin(document.getElementById('box')!, tab())).toBe(false);
    expect(keepTabWithin(document.getElementById('box')!, new KeyboardEvent('keydown', { key: 'Enter' }))).toBe(false);
  });

  it('takes Shift+Tab as WebKitGTK names it on X11', () => {
    document.body.innerHTML = '<div id="box"><button id="a">a</button><button id="b">b</button></div>';
    document.getElementById('a')!.focus();
    const event = new KeyboardEvent('keydown', { key: 'Unidentified', code: 'Tab', shiftKey: true, cancelable: true });
    expect(keepTabWithin(document.getElementById('box')!, event)).toBe(true);
    expect(document.activeElement?.id).toBe('b');
  });
});

describe('keepFocusVisible', () => {
  it('puts the focus on the first stop of the nearest part still there when its control goes', async () => {
    document.body.innerHTML = '<div id="card"><button id="keep">k</button><div id="tags"><button id="gone">g</button></div></div>';
    const stop = keepFocusVisible(document.body);
    document.getElementById('gone')!.focus();
    document.getElementById('tags')!.remove();
    await flush();
    expect(document.activeElement?.id).toBe('keep');
    stop();
  });

  it('falls back to the view’s home, and leaves a focus taken away on purpose', async () => {
    document.body.innerHTML = '<input id="home" data-focus-home><div id="pane"><button id="gone">g</button></div><button id="other">o</button>';
    const stop = keepFocusVisible(document.body);
    const other = document.getElementById('other')!;
    other.focus();
    other.blur();
    document.body.append(document.createElement('p'));
    await flush();
    expect(document.activeElement).toBe(document.body);
    document.getElementById('gone')!.focus();
    document.getElementById('pane')!.replaceChildren();
    await flush();
    expect(document.activeElement?.id).toBe('home');
    stop();
  });
});

describe('makeBackgroundInert', () => {
  it('makes all but the dialog and the live regions inert and hidden, and undoes exactly that', () => {
    document.body.innerHTML =
      '<div id="view"></div><div id="toasts" aria-hidden="true"></div><div id="live" data-stays-live></div><div id="layer"><div id="dialog"></div></div>';
    const restore = makeBackgroundInert(document.body, document.getElementById('dialog')!);
    const state = () =>
      ['view', 'toasts', 'live', 'layer'].map((id) => {
        const el = document.getElementById(id)!;
        return [id, el.inert, el.getAttribute('aria-hidden')];
      });
    expect(state()).toEqual([
      ['view', true, 'true'],
      ['toasts', true, 'true'],
      ['live', false, null],
      ['layer', false, null],
    ]);
    restore();
    expect(state()).toEqual([
      ['view', false, null],
      ['toasts', false, 'true'],
      ['live', false, null],
      ['layer', false, null],
    ]);
  });
});
