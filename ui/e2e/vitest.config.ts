import { defineConfig } from 'vitest/config';

// The browser tests: built pages served on 127.0.0.1 and driven in Debian's Chromium.
export default defineConfig({
  test: {
    root: new URL('..', import.meta.url).pathname,
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    // One browser at a time: the machines have two cores.
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // A state a test waits for can come late on a busy machine: waiting is cheap, a flaky
    // failure is not.
    expect: { poll: { timeout: 10_000 } },
  },
});
