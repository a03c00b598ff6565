import { describe, expect, it } from 'vitest';
import { SUPERSEDED, latestOnly } from './latestOnly';

/** A command whose answers the test gives by hand, recording what was asked. */
function manual() {
  const asked: string[] = [];
  const pending: { resolve: (v: string) => void; reject: (e: unknown) => void }[] = [];
  const run = (arg: string) =>
    new Promise<string>((resolve, reject) => {
      asked.push(arg);
      pending.push({ resolve, reject });
    });
  return { asked, pending, run };
}

const settled = <T>(p: Promise<T>) => p.then((v) => ({ ok: v }), (e) => ({ error: e }));
const tick = () => new Promise((done) => setTimeout(done, 0));

describe('latestOnly', () => {
  it('runs one call at a time and only the newest of those that came meanwhile', async () => {
    const { asked, pending, run } = manual();
    const search = latestOnly(run);
    const i = settled(search('i'));
    const inv = settled(search('in'));
    const invo = settled(search('inv'));
    await tick();
    expect(asked).toEqual(['i']);
    expect(await inv).toEqual({ error: SUPERSEDED });
    pending[0].resolve('rows for i');
    expect(await i).toEqual({ ok: 'rows for i' });
    await tick();
    expect(asked).toEqual(['i', 'inv']);
    pending[1].resolve('rows for inv');
    expect(await invo).toEqual({ ok: 'rows for inv' });
  });

  it('goes on after a failure, which reaches its own caller', async () => {
    const { asked, pending, run } = manual();
    const search = latestOnly(run);
    const first = settled(search('a'));
    const second = settled(search('b'));
    pending[0].reject('database is locked');
    expect(await first).toEqual({ error: 'database is locked' });
    await tick();
    expect(asked).toEqual(['a', 'b']);
    pending[1].resolve('rows for b');
    expect(await second).toEqual({ ok: 'rows for b' });
  });

  it('starts at once when idle, also after a command that threw', async () => {
    let calls = 0;
    const search = latestOnly((arg: string) => {
      calls++;
      if (arg === 'bad') throw new Error('no bridge');
      return Promise.resolve(arg.toUpperCase());
    });
    expect(await settled(search('bad'))).toEqual({ error: new Error('no bridge') });
    expect(await search('ok')).toBe('OK');
    expect(calls).toBe(2);
  });
});
