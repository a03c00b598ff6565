// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { clock } from './clock';

let root: HTMLElement;
let draws = 0;

const advance = (ms: number) =>
  act(() => {
    vi.advanceTimersByTime(ms);
  });

function Probe({ interval }: { interval?: number }) {
  draws++;
  return <p>{clock(interval)}</p>;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
  root = document.createElement('div');
  draws = 0;
});

afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
});

it('gives the time and redraws the view every 30 s by default, without other work', () => {
  act(() => render(<Probe />, root));
  expect(root.textContent).toBe('1000000');
  const first = draws;
  advance(29_999);
  expect(draws).toBe(first);
  advance(1);
  expect(root.textContent).toBe('1030000');
  advance(30_000);
  expect(root.textContent).toBe('1060000');
});

it('stops when the view goes away', () => {
  act(() => render(<Probe interval={1000} />, root));
  act(() => render(null, root));
  const after = draws;
  advance(5000);
  expect(draws).toBe(after);
  expect(vi.getTimerCount()).toBe(0);
});
