import { fileURLToPath } from 'node:url';

// The receipt benchmark in Node (it drives the gym server, headless Chromium
// and a private CUPS itself), run from web/ so that its packages and the "@"
// path resolve. A plain object, as this folder has no packages of its own to
// import the config helpers from.
const web = fileURLToPath(new URL('../../web/', import.meta.url));

export default {
  root: web,
  resolve: { alias: { '@': `${web}src` } },
  test: {
    dir: fileURLToPath(new URL('.', import.meta.url)),
    environment: 'node',
    include: ['**/receipt.bench.ts'],
    testTimeout: 600_000,
  },
};
