// A stand-in for the headless bridge, speaking its line protocol, for the page tests that need
// only the application information and the pause switch. Requests: {"id", "cmd", "args"}; for
// each, the events the command sent ({"event", "payload"}) and then {"id", "ok"} or {"id", "error"}.
import { createInterface } from 'node:readline';

const settings = {
  shortcut: 'Ctrl+Alt+V',
  autoPaste: true,
  paused: false,
  captureImages: true,
  imageLimitMb: 10,
  secretPolicy: 'mask',
  excludedApps: [],
  keepDays: 30,
  maxItems: 5000,
  launchAtLogin: false,
  startHidden: false,
  theme: 'system',
  ctrlShiftVApps: [],
  keepSelectedText: false,
  pastePlainText: false,
  keepClipboard: true,
};

const write = (message) => process.stdout.write(`${JSON.stringify(message)}\n`);

const commands = {
  app_info: () => ({ settings, vault: 'off', platform: 'linux', dataDir: process.env.FENNIMAR_DATA_DIR ?? '', version: '1.0.0' }),
  set_paused: (args, events) => {
    if (typeof args.paused !== 'boolean') throw new Error('invalid args `paused` for command `set_paused`');
    settings.paused = args.paused;
    events.push('state-changed');
    return null;
  },
};

createInterface({ input: process.stdin }).on('line', (line) => {
  let request;
  try {
    request = JSON.parse(line);
  } catch {
    write({ id: null, error: 'The request is not JSON.' });
    return;
  }
  if (typeof request?.cmd !== 'string') {
    write({ id: null, error: 'The request has no command.' });
    return;
  }
  const body = commands[request.cmd];
  if (!body) {
    write({ id: request.id, error: `The stand-in bridge has no command ${request.cmd}.` });
    return;
  }
  const events = [];
  try {
    const ok = body(request.args ?? {}, events);
    for (const event of events) write({ event, payload: null });
    write({ id: request.id, ok });
  } catch (e) {
    write({ id: request.id, error: e.message });
  }
});
