// Saving settings while earlier saves are still on their way. Each save sends the whole record,
// so a second change made before the first had come back would send the record as the page
// last knew it and undo the first. The page therefore keeps one pending record: the changes the
// back end has not shown back yet. Every change updates it and queues a save; the saves go one
// after the other, and each sends, when its turn comes, the latest settings with every pending
// change laid over them. Nothing here touches the DOM or Preact.
import type { Settings } from '../../lib/types';
import { withSetting } from './settingsModel';

type Key = keyof Settings;

/** A new value, or how to make it from the value as it stands with the pending changes. */
export type Change<K extends Key> = Settings[K] | ((current: Settings[K]) => Settings[K]);

export interface ChangeOptions<K extends Key> {
  /** The toast once this change is saved. */
  successText?: string;
  /** Saves this change by its own command instead of the whole record; true when it went through. */
  via?: (value: Settings[K]) => Promise<boolean>;
}

/** Sends the whole record; true when the back end took it. */
export type SendSettings = (record: Settings, successText?: string) => Promise<boolean>;

interface Pending {
  key: Key;
  value: unknown;
  /** In the order the changes were made. */
  turn: number;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export class PendingSettings {
  private latest: Settings | undefined;
  /** The changes not yet shown back, oldest first; a change whose save failed is left out. */
  private pending: Pending[] = [];
  private queue: Promise<unknown> = Promise.resolve();
  private unsent = 0;
  private turns = 0;

  constructor(private readonly send: SendSettings) {}

  /** Takes in the settings the back end last sent; pending changes they show are done. */
  seen(settings: Settings): void {
    this.latest = settings;
    this.settle();
  }

  /**
   * The latest settings with the pending changes laid over them, all of them or those up to a
   * turn; undefined before any settings arrived.
   */
  record(upTo = Infinity): Settings | undefined {
    if (!this.latest) return undefined;
    let record = this.latest;
    for (const { key, value, turn } of this.pending) {
      if (turn <= upTo) record = withSetting(record, key, value as Settings[typeof key]);
    }
    return record;
  }

  /**
   * Records one change and queues its save behind the others; the save sends every change made
   * up to this one. Gives back whether it went through; a failed change is taken back, so that
   * the saves after it go without it.
   */
  change<K extends Key>(key: K, change: Change<K>, options: ChangeOptions<K> = {}): Promise<boolean> {
    const current = this.record();
    if (!current) return Promise.resolve(false);
    const value = typeof change === 'function' ? (change as (v: Settings[K]) => Settings[K])(current[key]) : change;
    const turn = ++this.turns;
    this.pending.push({ key, value, turn });
    this.unsent++;
    const saved = this.queue.then(async () => {
      const ok = options.via ? await options.via(value) : await this.send(this.record(turn)!, options.successText);
      if (!ok) this.pending = this.pending.filter((p) => p.turn !== turn);
      this.unsent--;
      this.settle();
      return ok;
    });
    this.queue = saved;
    return saved;
  }

  /** Once no save is left to send, keeps only the last change of each field, and drops it when
   * the latest settings show it. */
  private settle(): void {
    if (this.unsent > 0 || !this.latest) return;
    const last = new Map<Key, Pending>();
    for (const p of this.pending) last.set(p.key, p);
    this.pending = [...last.values()].filter((p) => !same(this.latest![p.key], p.value)).sort((a, b) => a.turn - b.turn);
  }
}
