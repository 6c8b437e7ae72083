import { defineConfig } from 'vitest/config';

// Browser runs against the built page served by `vite preview`.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    globalSetup: ['e2e/preview-server.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    // Bounds for hangs: launching and closing Chromium on a busy two-core
    // machine has taken over a minute.
    hookTimeout: 180_000,
    // expect.poll waits 1 s by default: a bound for speed, not for hangs. A
    // members list drawn on a busy two-core machine has taken longer.
    expect: { poll: { timeout: 30_000 } },
  },
});
