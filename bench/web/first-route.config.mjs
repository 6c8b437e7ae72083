import { fileURLToPath } from 'node:url';

// The first-route benchmark in Node (it serves the built page and drives
// headless Chromium itself), run from web/ so that its packages resolve. A
// plain object, as this folder has no packages of its own to import the
// config helpers from.
const web = fileURLToPath(new URL('../../web/', import.meta.url));

export default {
  root: web,
  test: {
    dir: fileURLToPath(new URL('.', import.meta.url)),
    environment: 'node',
    include: ['**/first-route.bench.ts'],
    testTimeout: 1_800_000,
    hookTimeout: 300_000,
  },
};
