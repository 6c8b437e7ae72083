// Prints the size of the built page's JavaScript, raw, gzip and brotli: every
// chunk, the entry with its preloaded chunks, and the first screen of the
// program's two first routes. A route's first screen is the code it needs to
// draw: the entry and its preloaded chunks, the route's lazily loaded parts
// (its pages and layouts, the language's texts) and everything those import
// statically. Code that loads beside it without the route waiting for it (the
// shell's background work, the card reader, charts, dialogs) is listed, not
// counted. Prints one goal line per route (first screen, brotli, at most
// 200 KiB) for the page's default language, French.
//
//   node bench/bundle-size.mjs          (after `npm run build`)
//   node bench/bundle-size.mjs --parts-may-be-in-the-entry
//       for a build whose route parts or texts have no chunk of their own
//       (an older one, which bundled them into the entry): a missing part
//       then counts as already in the entry instead of failing.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const GOAL_KIB = 200;
const LANGUAGES = ['fr', 'ar', 'en'];
/** The program's first routes and the lazily loaded parts each draws with. */
export const FIRST_ROUTES = [
  { key: 'S', name: 'sign-in page (signed out)', parts: ['login-page'] },
  { key: 'D', name: "desk's first page (signed in, the gym's overview)", parts: ['gym-provider', 'app-layout', 'overview-page'] },
];

const dist = new URL('../dist/', import.meta.url).pathname;
const parts_may_be_in_entry = process.argv.includes('--parts-may-be-in-the-entry');

function fail(message) {
  console.log(`FAIL bundle size: ${message}`);
  process.exit(1);
}

const sizes = (bytes) => ({
  raw: bytes.length,
  gzip: gzipSync(bytes, { level: 9 }).length,
  brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
});
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const add = (a, b) => ({ raw: a.raw + b.raw, gzip: a.gzip + b.gzip, brotli: a.brotli + b.brotli });
const zero = { raw: 0, gzip: 0, brotli: 0 };

/** Every chunk of dist/assets with its sizes and the chunks it imports statically. */
export function read_chunks(folder = dist) {
  const names = readdirSync(join(folder, 'assets')).filter((name) => name.endsWith('.js'));
  return new Map(
    names.map((name) => {
      const bytes = readFileSync(join(folder, 'assets', name));
      const text = bytes.toString('utf8');
      // Static imports only: `from"./x.js"` and `import"./x.js"`, never `import("./x.js")`.
      const imports = [...text.matchAll(/(?:\bfrom|\bimport)\s*"\.\/([^"]+\.js)"/g)].map((m) => `assets/${m[1]}`);
      return [`assets/${name}`, { name: `assets/${name}`, ...sizes(bytes), imports }];
    }),
  );
}

/** The chunk made for a source module (Vite names it after the module, then an 8-character hash). */
function chunk_named(chunks, part) {
  const pattern = new RegExp(`^assets/${part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}-[\\w-]{8}\\.js$`);
  const found = [...chunks.keys()].filter((name) => pattern.test(name));
  if (found.length === 0 && parts_may_be_in_entry) return null;
  if (found.length !== 1) fail(`expected one chunk for "${part}", found ${found.length ? found.join(', ') : 'none'}`);
  return found[0];
}

function closure(chunks, roots) {
  const seen = new Set();
  const queue = [...roots];
  while (queue.length) {
    const name = queue.shift();
    if (seen.has(name)) continue;
    const chunk = chunks.get(name);
    if (!chunk) fail(`${name} is imported but missing`);
    seen.add(name);
    queue.push(...chunk.imports);
  }
  return seen;
}

/** The entry and its preloaded chunks, as index.html names them. */
export function initial_chunks(folder = dist) {
  let html;
  try {
    html = readFileSync(join(folder, 'index.html'), 'utf8');
  } catch {
    fail('web/dist/index.html is missing: run `npm run build` first');
  }
  return [...html.matchAll(/(?:src|href)="\/?(assets\/[^"]+\.js)"/g)].map((m) => m[1]);
}

/** The chunks a route's first screen needs, in a language. */
export function route_chunks(chunks, initial, route, language) {
  const parts = [...route.parts, language].map((part) => chunk_named(chunks, part)).filter((name) => name !== null);
  return closure(chunks, [...initial, ...parts]);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const chunks = read_chunks();
  const initial = initial_chunks();
  const needs = FIRST_ROUTES.map((route) => route_chunks(chunks, initial, route, 'fr'));
  const first = closure(chunks, initial);
  const files = [...chunks.values()].sort((a, b) => b.raw - a.raw);

  const cell = (n) => kib(n).padStart(11);
  console.log(`${'file'.padEnd(52)}${'raw'.padStart(11)}${'gzip'.padStart(11)}${'brotli'.padStart(11)}  in`);
  for (const f of files) {
    const marks = (first.has(f.name) ? '*' : '') + FIRST_ROUTES.map((r, i) => (needs[i].has(f.name) ? r.key : '')).join('');
    console.log(`${f.name.padEnd(52)}${cell(f.raw)}${cell(f.gzip)}${cell(f.brotli)}  ${marks}`);
  }
  const total = (set) => [...set].map((name) => chunks.get(name)).reduce(add, zero);
  const line = (label, t) => console.log(`${label.padEnd(52)}${cell(t.raw)}${cell(t.gzip)}${cell(t.brotli)}`);
  line('entry and its preloaded chunks (*)', total(first));
  FIRST_ROUTES.forEach((route, i) => line(`first screen, ${route.key} = ${route.name}, fr`, total(needs[i])));
  line(`all JavaScript (${files.length} files)`, total(new Set(chunks.keys())));
  for (const route of FIRST_ROUTES) {
    for (const language of LANGUAGES) {
      const t = total(route_chunks(chunks, initial, route, language));
      console.log(`bench: first screen JavaScript of the ${route.name}, ${language}: ${kib(t.raw)} raw, ${kib(t.gzip)} gzip, ${kib(t.brotli)} brotli`);
    }
  }
  FIRST_ROUTES.forEach((route, i) => console.log(`goal\tfirst screen JavaScript, brotli, ${route.name}\t≤ ${GOAL_KIB} KiB\t${kib(total(needs[i]).brotli)}`));
}
