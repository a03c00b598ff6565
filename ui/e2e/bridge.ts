// The browser tests' side of the transport: the page's command calls are forwarded to a bridge
// process that speaks one JSON object per line on standard input and output, and the events it
// writes are delivered to the page through window.__fennimarEvent.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { createInterface } from 'node:readline';
import type { Page } from 'playwright-core';

export type Reply = { ok: unknown } | { error: string };
export interface BridgeEvent {
  event: string;
  payload: unknown;
  target?: string;
}

export class Bridge {
  private next = 1;
  private pending = new Map<number, (reply: Reply) => void>();
  private listeners = new Set<(event: BridgeEvent) => void>();
  /** Every command sent, in order. */
  readonly commands: string[] = [];
  private exited: Promise<void>;

  private constructor(private child: ChildProcessWithoutNullStreams) {
    this.exited = new Promise((done) => child.on('exit', () => done()));
    createInterface({ input: child.stdout }).on('line', (line) => this.read(line));
    child.stderr.on('data', (chunk) => process.stderr.write(chunk));
  }

  /** Starts `command` with `env` added to this process's environment. */
  static start(command: string[], env: Record<string, string> = {}): Bridge {
    const [program, ...args] = command;
    return new Bridge(spawn(program, args, { env: { ...process.env, ...env }, stdio: 'pipe' }));
  }

  request(cmd: string, args: Record<string, unknown> = {}): Promise<Reply> {
    const id = this.next++;
    this.commands.push(cmd);
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  onEvent(listener: (event: BridgeEvent) => void): void {
    this.listeners.add(listener);
  }

  async close(): Promise<void> {
    this.child.stdin.end();
    await this.exited;
  }

  private read(line: string): void {
    const message = JSON.parse(line);
    if (typeof message.event === 'string') {
      for (const listener of this.listeners) listener(message as BridgeEvent);
      return;
    }
    const resolve = this.pending.get(message.id);
    if (!resolve) return;
    this.pending.delete(message.id);
    resolve('error' in message ? { error: message.error } : { ok: message.ok });
  }
}

declare global {
  interface Window {
    /** "ok" and the result's JSON text, or "error" and the error text (see connectPage). */
    __fennimarBridge?: (message: { cmd: string; args: Record<string, unknown> }) => Promise<[string, string]>;
  }
}

/**
 * Gives the page the two things the desktop shell gives it: a `webkit.messageHandlers.ipc` whose
 * postMessage returns a promise of the result's JSON text (rejected with the error text), and
 * events through `__fennimarEvent`. Call before the page is loaded.
 */
export async function connectPage(page: Page, bridge: Bridge, windowLabel: 'main' | 'quick'): Promise<void> {
  // The reply crosses as JSON text, as the desktop shell's does: handed over as a value, a list
  // of 200 rows took the browser driver some 10 ms to carry where the bridge answers in 1.
  await page.exposeFunction('__fennimarBridge', async (message: { cmd: string; args: Record<string, unknown> }) => {
    const reply = await bridge.request(message.cmd, message.args);
    return 'error' in reply ? ['error', reply.error] : ['ok', JSON.stringify(reply.ok)];
  });
  await page.addInitScript(() => {
    window.webkit = {
      messageHandlers: {
        ipc: {
          postMessage: async (message) => {
            const [outcome, text] = await window.__fennimarBridge!(message);
            if (outcome === 'error') throw text;
            return text;
          },
        },
      },
    };
  });
  bridge.onEvent((e) => {
    if (e.target && e.target !== windowLabel) return;
    page.evaluate(([name, payload]) => window.__fennimarEvent?.(name as string, payload), [e.event, e.payload]).catch(() => {
      // The page may be closing; an event for a closed page is of no interest.
    });
  });
}

/**
 * The back end to run: the real headless bridge when FENNIMAR_BRIDGE names it, otherwise a small
 * stand-in that answers the few commands these tests use.
 */
export function bridgeCommand(): string[] {
  const real = process.env.FENNIMAR_BRIDGE;
  if (real) return [real];
  return [process.execPath, new URL('./stand-in-bridge.mjs', import.meta.url).pathname];
}
