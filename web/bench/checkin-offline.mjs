// Times the desk's offline check-in in headless Chromium: the page's own
// modules (bench/checkin-offline.entry.ts, bundled here into a temporary
// folder) with the browser's real IndexedDB, a check-in list of 20,000
// members stored sealed as a refresh stores it, and the online flag off so
// that the desk decides on its own. Prints p50/p99 of `checkin_with_fallback`
// from the swipe to the result (badge, code, card scan and manual in turn,
// each a random member), the first decision after a page load (the list
// read and unsealed), the pure decision on the same list, and the swipes
// again once the desk also holds its copy of the gym (members, memberships,
// check-ins) with one member changed on this PC.
//
//   node bench/checkin-offline.mjs [members=20000] [runs=400]
//
// BENCH_LOCAL_VISITS sets the visits already let in on this PC (default 300).
// Also prints goal lines (goal<TAB>figure<TAB>goal<TAB>measured) for the
// whole path and the decision alone; a failed run prints "FAIL ..." and no
// figure, and exits non-zero.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const MEMBERS = Number(process.argv[2] ?? 20_000);
const RUNS = Math.max(4, Number(process.argv[3] ?? 400));
const LOCAL_VISITS = Number(process.env.BENCH_LOCAL_VISITS ?? 300);
// A loopback origin is a secure context (WebCrypto); the page is served by the route below, nothing listens there.
const ORIGIN = 'http://127.0.0.1:5393';
const root = fileURLToPath(new URL('..', import.meta.url));
const version = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;

const dist = mkdtempSync(join(tmpdir(), 'tarvo-checkin-bench-'));
await build({
  root,
  configFile: false,
  logLevel: 'error',
  resolve: { alias: { '@': join(root, 'src') } },
  define: { __DESKTOP_VERSION__: JSON.stringify(version), 'process.env.NODE_ENV': JSON.stringify('production') },
  build: {
    outDir: dist,
    emptyOutDir: true,
    target: 'es2022',
    minify: true,
    lib: { entry: join(root, 'bench/checkin-offline.entry.ts'), formats: ['es'], fileName: () => 'bench.js' },
    // One file: the route below serves only it.
    rolldownOptions: { output: { codeSplitting: false } },
  },
});
const script = readFileSync(join(dist, 'bench.js'), 'utf8');

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  // gc lets the page collect the bench's own set-up garbage before a timing.
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--js-flags=--expose-gc'],
});
try {
  const context = await browser.newContext();
  // The desktop shell's script interface with its secret store in memory: the page then seals with a key of its own.
  await context.addInitScript(() => {
    const secrets = new Map();
    const answers = {
      secret_get: ({ key }) => secrets.get(String(key)) ?? null,
      secret_set: ({ key, value }) => (secrets.set(String(key), String(value)), null),
      secret_delete: ({ key }) => (secrets.delete(String(key)), null),
    };
    window.__TARVO__ = {
      label: 'main',
      async invoke(name, args = {}) {
        if (!(name in answers)) throw `no handler for ${name}`;
        return answers[name](args);
      },
      async listen() {
        return () => undefined;
      },
      emit: () => undefined,
      emitTo: () => undefined,
    };
  });
  await context.route(`${ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === '/bench.js') return route.fulfill({ status: 200, contentType: 'text/javascript', body: script });
    if (path === '/') {
      return route.fulfill({
        status: 200,
        contentType: 'text/html',
        body: '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>check-in bench</title><script type="module" src="/bench.js"></script></head><body></body></html>',
      });
    }
    return route.fulfill({ status: 404, body: '' });
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${ORIGIN}/`);
  await page.waitForFunction(() => typeof window.__checkin_bench === 'function', null, { timeout: 60_000 });
  let f = null;
  let failure = null;
  try {
    f = await page.evaluate((options) => window.__checkin_bench(options), { members: MEMBERS, runs: RUNS, pure: 200, cold: 5, localVisits: LOCAL_VISITS });
  } catch (error) {
    failure = String(error?.message ?? error).split('\n')[0];
  }
  // A run that failed prints no figure.
  if (!failure && errors.length) failure = `page errors: ${errors.join(' | ')}`;
  else if (!failure && f.statuses['not decided on this PC']) failure = `${f.statuses['not decided on this PC']} check-ins were not decided on this PC`;
  else if (!failure && !f.statuses.granted) failure = `no check-in was granted (${JSON.stringify(f.statuses)})`;
  if (failure) {
    console.log(`FAIL checkin offline: ${failure}`);
    process.exitCode = 1;
  } else report(f);
  await context.close();
} finally {
  await browser.close();
  rmSync(dist, { recursive: true, force: true });
}

function report(f) {
  const ms = (n) => `${n.toFixed(2)} ms`;
  const line = (label, x) => console.log(`bench checkin offline: ${label}: p50 ${ms(x.p50)}, p99 ${ms(x.p99)}, slowest ${ms(x.max)} (${x.runs} runs)`);
  console.log(
    `bench checkin offline: Chromium, IndexedDB; list of ${f.members} members (${f.withRules} with door rules, ${f.badges} with a card), ` +
      `${(f.listBytes / 1_048_576).toFixed(1)} MiB of JSON, sealed and stored in ${ms(f.storeMs)}; ` +
      `${f.localVisits} visits let in on this PC before, ${f.visitsAtEnd} after`,
  );
  line('first decision after a page load (list read and unsealed)', f.cold);
  for (const [kind, x] of Object.entries(f.kinds)) line(`checkin_with_fallback, ${kind}`, x);
  line('checkin_with_fallback, all kinds', f.all);
  line('checkin_with_fallback, all kinds, the desk copy held and a member changed on this PC', f.withDesk);
  line('then arrival_for_result of a grant (the live screens told, the balance from the desk view)', f.arrivals);
  console.log(`bench checkin offline: answers ${JSON.stringify(f.statuses)}`);
  line('decide_badge alone (card number equal)', f.pure);
  line('decide_badge alone (card read in full, matched by its low 24 bits)', f.pureFull);
  const step_names = {
    list: 'load_roster (held in memory)',
    pending: 'roster_with_pending_members (desk view, queued member changes)',
    visits: "local_visits (held in memory, the store's stamp read)",
    kept: 'put_visit_with_entry (a counted check-in: outbox entry, visit and stamp in one write; memory written through)',
    outbox: 'queue_checkin at the door (IndexedDB write, outbox counted again shortly after)',
    visit: 'put_visit (IndexedDB write with the stamp, memory written through)',
  };
  for (const [step, x] of Object.entries(f.steps)) line(`step ${step_names[step] ?? step}`, x);
  // Machine-readable goal lines (figure, goal, measured), collected by bench/run.sh.
  const goal = (figure, target, x) => console.log(`goal\t${figure}\t${target}\t${ms(x)}`);
  const size = f.members >= 1000 ? `${Math.round(f.members / 1000)}k` : String(f.members);
  goal(`offline check-in, whole path, ${size} members, p99`, '< 10 ms', f.all.p99);
  goal(`offline check-in, whole path with the desk copy and a member changed here, ${size} members, p99`, '< 10 ms', f.withDesk.p99);
  goal(`offline check-in, decision alone (card number equal), ${size} members, p99`, '< 10 ms', f.pure.p99);
  goal(`offline check-in, decision alone (card read in full), ${size} members, p99`, '< 10 ms', f.pureFull.p99);
}
