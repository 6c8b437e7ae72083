import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Browser runs against the real gym server in hosted mode (PHP), with the
// page built for it.
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['e2e/**/*.hosted.ts'],
    globalSetup: ['e2e/hosted-setup.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 180_000,
    // expect.poll waits 1 s by default: a bound for speed, not for hangs. A
    // members list drawn on a busy two-core machine has taken longer.
    expect: { poll: { timeout: 30_000 } },
  },
});
