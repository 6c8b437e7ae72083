// Prints the size of the built page's JavaScript: what the first screen loads
// (the entry and its preloaded chunks) and everything, raw, gzip and brotli.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const dist = new URL('../dist/', import.meta.url).pathname;
let html;
try {
  html = readFileSync(join(dist, 'index.html'), 'utf8');
} catch {
  console.error('web/dist/index.html is missing: run `npm run build` first');
  process.exit(1);
}

const sizes = (bytes) => ({
  raw: bytes.length,
  gzip: gzipSync(bytes, { level: 9 }).length,
  brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
});
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`.padStart(11);
const add = (a, b) => ({ raw: a.raw + b.raw, gzip: a.gzip + b.gzip, brotli: a.brotli + b.brotli });
const zero = { raw: 0, gzip: 0, brotli: 0 };

const initial = new Set([...html.matchAll(/(?:src|href)="\/?(assets\/[^"]+\.js)"/g)].map((m) => m[1]));
const files = readdirSync(join(dist, 'assets'))
  .filter((name) => name.endsWith('.js'))
  .map((name) => ({ name: `assets/${name}`, ...sizes(readFileSync(join(dist, 'assets', name))) }))
  .sort((a, b) => b.raw - a.raw);

console.log(`${'file'.padEnd(48)}${'raw'.padStart(11)}${'gzip'.padStart(11)}${'brotli'.padStart(11)}`);
for (const f of files) {
  console.log(`${(f.name + (initial.has(f.name) ? ' *' : '')).padEnd(48)}${kib(f.raw)}${kib(f.gzip)}${kib(f.brotli)}`);
}
const first = files.filter((f) => initial.has(f.name)).reduce(add, zero);
const total = files.reduce(add, zero);
console.log(`${'first screen (*)'.padEnd(48)}${kib(first.raw)}${kib(first.gzip)}${kib(first.brotli)}`);
console.log(`${`all JavaScript (${files.length} files)`.padEnd(48)}${kib(total.raw)}${kib(total.gzip)}${kib(total.brotli)}`);
