import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

// The page's offline modules in jsdom with an in-memory IndexedDB
// (fake-indexeddb), run from web/ so that its packages and the "@" path
// resolve: figures for the desk copy and its answers. A plain object, as
// this folder has no packages of its own to import the config helpers from.
const web = fileURLToPath(new URL('../../web/', import.meta.url));
const version = JSON.parse(readFileSync(`${web}package.json`, 'utf8')).version;

export default {
  root: web,
  resolve: { alias: { '@': `${web}src` } },
  define: { __DESKTOP_VERSION__: JSON.stringify(version) },
  test: {
    dir: fileURLToPath(new URL('.', import.meta.url)),
    environment: 'jsdom',
    include: ['**/offline.bench.ts'],
    setupFiles: ['fake-indexeddb/auto'],
    testTimeout: 600_000,
  },
};
