// Web engines send mouse events to whatever comes to lie under a pointer that does not move: a
// list drawn or scrolled under it, a window shown over it. Hovering must follow the hand, not the
// page, or a window opened under a resting pointer would highlight the row there instead of the
// newest one. `pointerMoves` tells a real move by its place on the screen: an event only counts
// once the pointer stands somewhere else than at the event before. Pure, no Preact.

export interface PointerMoves {
  /** Whether this event is the pointer moving; the first event after `forget` never is. */
  moved(event: Pick<MouseEvent, 'screenX' | 'screenY'>): boolean;
  /** Starts over, as when the window is shown anew. */
  forget(): void;
}

export function pointerMoves(): PointerMoves {
  let last: { x: number; y: number } | null = null;
  return {
    moved(event) {
      const before = last;
      last = { x: event.screenX, y: event.screenY };
      return before !== null && (before.x !== last.x || before.y !== last.y);
    },
    forget() {
      last = null;
    },
  };
}
