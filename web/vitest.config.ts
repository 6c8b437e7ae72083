import { defineConfig, mergeConfig } from 'vitest/config';
import vite_config from './vite.config.ts';

export default mergeConfig(
  vite_config,
  defineConfig({
    test: {
      environment: 'jsdom',
      include: ['src/**/*.test.{ts,tsx}'],
      setupFiles: ['src/testing/setup.ts'],
      restoreMocks: true,
      unstubGlobals: true,
      // A dialog test renders and types a whole form: on a loaded two-core
      // machine that can pass the default five seconds without being wrong.
      testTimeout: 15_000,
    },
  }),
);
