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
    },
  }),
);
