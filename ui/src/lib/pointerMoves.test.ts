import { describe, expect, it } from 'vitest';
import { pointerMoves } from './pointerMoves';

const at = (screenX: number, screenY: number) => ({ screenX, screenY });

describe('pointerMoves', () => {
  it.each([
    ['the first event, wherever it is', [at(5, 5)], [false]],
    ['events at the same place, as a list drawn under a still pointer gives', [at(5, 5), at(5, 5), at(5, 5)], [false, false, false]],
    ['a move after the first event', [at(5, 5), at(6, 5)], [false, true]],
    ['a move along one axis, then standing still', [at(5, 5), at(5, 9), at(5, 9)], [false, true, false]],
  ])('%s', (_name, events, expected) => {
    const moves = pointerMoves();
    expect(events.map((e) => moves.moved(e))).toEqual(expected);
  });

  it('counts no move after forget, even at another place', () => {
    const moves = pointerMoves();
    moves.moved(at(1, 1));
    moves.forget();
    expect(moves.moved(at(40, 40))).toBe(false);
    expect(moves.moved(at(41, 40))).toBe(true);
  });
});
