/**
 * From "Complete" to the receipt printer's last byte, for a sale of 10
 * lines, in its three parts. Prints, in milliseconds (p50, p99, slowest):
 * - the server's answer: POST shop/orders of 10 lines on the real gym
 *   server (hosted mode, PHP's built-in web server, SQLite), timed from the
 *   request to the parsed answer;
 * - rasterising: the sale receipt of that answer laid out, drawn
 *   (raster_lines), turned into bits (to_bits) and wrapped in ESC/POS
 *   (escpos_job) in headless Chromium, from a production bundle of the
 *   page's modules with the page's fonts, in French and in Arabic;
 * - printing: the job's bytes sent to a private CUPS scheduler's raw queue
 *   (one IPP Print-Job over its socket, as the program's print_raw sends
 *   one job), until the last byte reaches the queue's socket device, a
 *   listener of this benchmark. Needs root and cupsd; skipped otherwise.
 * No figure is checked.
 *
 *   cd web && npx vitest run --config ../bench/web/receipt.config.mjs
 * BENCH_RUNS changes the repeats (default 40).
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { createServer, type Server } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { describe, it } from 'vitest';
import { free_port, GymServer } from '../../web/e2e/gym-server';

const RUNS = Math.max(5, Number(process.env.BENCH_RUNS ?? 40));
const LINES = 10;
const web = fileURLToPath(new URL('../../web/', import.meta.url));
const OWNER = { name: 'Bench Owner', phone: '0550000111', password: 'bench-receipt-2025', gym: 'Iron Club Oran', wilaya: 'Oran' };
const PRINTER = 'POS-80';

function figures(ms: number[]): string {
  const sorted = [...ms].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `p50 ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms, slowest ${sorted[sorted.length - 1].toFixed(1)} ms over ${ms.length}`;
}
const p50 = (ms: number[]) => [...ms].sort((a, b) => a - b)[Math.floor(ms.length / 2)];

/** The gym server with an owner, 10 products and a token; a sale of all 10 each call. */
async function server_sales() {
  const server = await GymServer.start({ port: await free_port(), page_origins: [] });
  const { gym_id } = await server.register(OWNER);
  const call = async (method: string, path: string, body?: unknown, token = '') => {
    const form = body instanceof FormData;
    const answer = await fetch(`${server.origin}/api/v1${path}`, {
      method,
      headers: { Accept: 'application/json', ...(form ? {} : { 'Content-Type': 'application/json' }), ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: body === undefined ? undefined : form ? body : JSON.stringify(body),
    });
    const json = (await answer.json()) as { data: Record<string, unknown> };
    if (!answer.ok) throw new Error(`${method} ${path} answered ${answer.status}: ${JSON.stringify(json).slice(0, 400)}`);
    return json.data;
  };
  const { token } = (await call('POST', '/auth/login', { login: OWNER.phone, password: OWNER.password, device_name: 'receipt bench' })) as { token: string };
  const ids: string[] = [];
  for (let i = 0; i < LINES; i += 1) {
    const form = new FormData();
    const fields = { name: `Produit de la boutique ${i + 1}`, category: 'snacks', unit: 'piece', price: String(150 + 50 * i), stock: '100000', is_active: '1' };
    for (const [key, value] of Object.entries(fields)) form.append(key, value);
    ids.push(((await call('POST', `/gyms/${gym_id}/shop/products`, form, token)) as { id: string }).id);
  }
  const items = ids.map((product_id, i) => ({ product_id, quantity: 1 + (i % 3) }));
  const sell = async () => {
    const start = performance.now();
    const order = await call('POST', `/gyms/${gym_id}/shop/orders`, { items, discount: null, gym_member_id: null, amount_paid: null, payment_method: 'cash', cash_received: null, note: null }, token);
    return { ms: performance.now() - start, order };
  };
  return { server, sell };
}

/** The probe bundled into a folder of its own, with its fonts and CSS. */
async function probe_site(): Promise<string> {
  const dir = mkdtempSync(join(tmpdir(), 'tarvo-receipt-bench-'));
  await build({
    root: web,
    configFile: false,
    mode: 'production',
    logLevel: 'error',
    // The probe lives outside web/: its own package imports resolve there too.
    resolve: { alias: { '@fontsource-variable': join(web, 'node_modules/@fontsource-variable'), '@': join(web, 'src') } },
    define: { __DESKTOP_VERSION__: JSON.stringify('bench'), 'process.env.NODE_ENV': JSON.stringify('production') },
    oxc: { jsx: { runtime: 'automatic', development: false } },
    build: {
      outDir: dir,
      emptyOutDir: true,
      target: 'es2022',
      minify: true,
      cssCodeSplit: false,
      lib: { entry: fileURLToPath(new URL('./receipt.probe.ts', import.meta.url)), formats: ['es'], fileName: () => 'probe.js', cssFileName: 'probe' },
      rolldownOptions: { output: { codeSplitting: false } },
    },
  });
  return dir;
}

/** Rasterising in headless Chromium: the times per run and the last job's bytes, per language. */
async function rasterise(order: unknown) {
  const dir = await probe_site();
  const origin = 'http://127.0.0.1:5395';
  const types: Record<string, string> = { '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff' };
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
  try {
    const context = await browser.newContext();
    await context.route(`${origin}/**`, (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path === '/') {
        const css = existsSync(join(dir, 'probe.css')) ? '<link rel="stylesheet" href="/probe.css">' : '';
        return route.fulfill({ status: 200, contentType: 'text/html', body: `<!doctype html><html lang="fr"><head><meta charset="utf-8">${css}<script type="module" src="/probe.js"></script></head><body></body></html>` });
      }
      const file = join(dir, path);
      if (!path.includes('..') && existsSync(file)) return route.fulfill({ status: 200, contentType: types[extname(path)] ?? 'application/octet-stream', body: readFileSync(file) });
      return route.fulfill({ status: 404, body: '' });
    });
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => 'receipt_probe' in window, null, { timeout: 60_000 });
    const gym = { name: 'Iron Club Oran', address: '12 rue Larbi Ben M\'hidi', city: 'Oran', phone: '041 33 22 11', currency: 'DZD' };
    const out: Record<string, { ms: number[]; rows: number; job: number[] }> = {};
    for (const language of ['fr', 'ar'] as const) {
      // The first run loads the fonts: it is left out of the figures.
      const first = await page.evaluate(({ order, gym, language }) => window.receipt_probe.run(order as never, gym, language, 1), { order, gym, language });
      const timed = await page.evaluate(({ order, gym, language, runs }) => window.receipt_probe.run(order as never, gym, language, runs), { order, gym, language, runs: RUNS });
      out[language] = timed;
      console.log(`bench receipt: rasterising (${language}), first run with the fonts' load: ${first.ms[0].toFixed(1)} ms`);
    }
    return out;
  } finally {
    await browser.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The receipt printer: a listener that resolves each job's last byte time. */
function capture(): Promise<{ port: number; server: Server; next: () => Promise<{ bytes: number; last: number }> }> {
  const waiting: ((job: { bytes: number; last: number }) => void)[] = [];
  const done: { bytes: number; last: number }[] = [];
  const server = createServer((socket) => {
    let bytes = 0;
    let last = 0;
    socket.on('data', (chunk) => {
      bytes += chunk.length;
      last = performance.now();
    });
    socket.on('end', () => {
      socket.end();
      const job = { bytes, last };
      const next = waiting.shift();
      if (next) next(job);
      else done.push(job);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      resolve({ port, server, next: () => new Promise((r) => (done.length ? r(done.shift()!) : waiting.push(r))) });
    });
  });
}

/** cupsd -f with every folder under a temporary one, one raw queue to `device`, its socket. */
async function private_cupsd(device: string): Promise<{ socket: string; stop: () => Promise<void> }> {
  const root = mkdtempSync(join(tmpdir(), 'tarvo-cups-bench-'));
  // The backends run as lp and must reach the spool below.
  chmodSync(root, 0o755);
  for (const sub of ['spool/tmp', 'cache', 'state', 'ppd']) mkdirSync(join(root, sub), { recursive: true });
  const socket = join(root, 'cups.sock');
  writeFileSync(join(root, 'cupsd.conf'), `Listen ${socket}\nLogLevel warn\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\nDefaultAuthType None\nMaxJobs 0\nPreserveJobFiles No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n`);
  writeFileSync(join(root, 'cups-files.conf'), `ServerRoot ${root}\nRequestRoot ${root}/spool\nTempDir ${root}/spool/tmp\nCacheDir ${root}/cache\nStateDir ${root}/state\nErrorLog ${root}/error_log\nAccessLog ${root}/access_log\nPageLog ${root}/page_log\nFileDevice Yes\nPrintcap ${root}/printcap\nSystemGroup root\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n`);
  writeFileSync(join(root, 'printers.conf'), `<Printer ${PRINTER}>\nInfo ${PRINTER}\nDeviceURI ${device}\nState Idle\nType 4\nAccepting Yes\nShared No\nJobSheets none none\nErrorPolicy abort-job\nOpPolicy default\n</Printer>\n`);
  const child: ChildProcess = spawn('/usr/sbin/cupsd', ['-f', '-c', join(root, 'cupsd.conf'), '-s', join(root, 'cups-files.conf')], { stdio: 'ignore' });
  const stop = async () => {
    if (child.exitCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    }
    rmSync(root, { recursive: true, force: true });
  };
  for (let i = 0; i < 200; i += 1) {
    if (existsSync(socket)) return { socket, stop };
    await new Promise((r) => setTimeout(r, 25));
  }
  await stop();
  throw new Error('cupsd did not start');
}

/** One IPP Print-Job of raw bytes to the queue over the scheduler's socket. */
function print_job(socket: string, data: Buffer): Promise<void> {
  const attribute = (tag: number, name: string, value: string) => {
    const n = Buffer.from(name);
    const v = Buffer.from(value);
    const head = Buffer.alloc(3);
    head.writeUInt8(tag, 0);
    head.writeUInt16BE(n.length, 1);
    const length = Buffer.alloc(2);
    length.writeUInt16BE(v.length);
    return Buffer.concat([head, n, length, v]);
  };
  const ipp = Buffer.concat([
    Buffer.from([0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01]),
    attribute(0x47, 'attributes-charset', 'utf-8'),
    attribute(0x48, 'attributes-natural-language', 'en'),
    attribute(0x45, 'printer-uri', `ipp://localhost/printers/${PRINTER}`),
    attribute(0x42, 'requesting-user-name', 'root'),
    attribute(0x42, 'job-name', 'Tarvo receipt'),
    attribute(0x49, 'document-format', 'application/vnd.cups-raw'),
    Buffer.from([0x03]),
    data,
  ]);
  return new Promise((resolve, reject) => {
    const sent = request({ socketPath: socket, path: `/printers/${PRINTER}`, method: 'POST', headers: { 'Content-Type': 'application/ipp', 'Content-Length': ipp.length } }, (answer) => {
      const chunks: Buffer[] = [];
      answer.on('data', (c: Buffer) => chunks.push(c));
      answer.on('end', () => {
        const body = Buffer.concat(chunks);
        const status = body.length >= 4 ? body.readUInt16BE(2) : -1;
        if (answer.statusCode !== 200 || status > 0xff) reject(new Error(`Print-Job answered HTTP ${answer.statusCode}, IPP status 0x${status.toString(16)}`));
        else resolve();
      });
    });
    sent.on('error', reject);
    sent.end(ipp);
  });
}

/** Printing: each job from the request to the last byte at the printer. */
async function printing(job: Buffer): Promise<number[] | string> {
  if (process.getuid?.() !== 0) return 'needs root for a private cupsd';
  if (!existsSync('/usr/sbin/cupsd') || !existsSync('/usr/lib/cups/backend/socket')) return 'needs cupsd and its socket backend';
  const printer = await capture();
  const cups = await private_cupsd(`socket://127.0.0.1:${printer.port}`);
  try {
    const ms: number[] = [];
    for (let i = 0; i < Math.min(RUNS, 20) + 1; i += 1) {
      const start = performance.now();
      await print_job(cups.socket, job);
      const { bytes, last } = await printer.next();
      if (bytes !== job.length) throw new Error(`the printer got ${bytes} bytes of ${job.length}`);
      if (i > 0) ms.push(last - start);
    }
    return ms;
  } finally {
    await cups.stop();
    printer.server.close();
  }
}

describe('receipt benchmark', () => {
  it(`Complete to the printer's last byte for a ${LINES}-line receipt`, async () => {
    const { server, sell } = await server_sales();
    let order: unknown;
    const answer: number[] = [];
    try {
      for (let i = 0; i < 3; i += 1) await sell();
      for (let i = 0; i < RUNS; i += 1) {
        const sale = await sell();
        answer.push(sale.ms);
        order = sale.order;
      }
    } finally {
      await server.stop();
      server.remove();
    }
    console.log(`bench receipt: the server's answer to POST shop/orders of ${LINES} lines: ${figures(answer)}`);

    const raster = await rasterise(order);
    for (const language of ['fr', 'ar'] as const) {
      const { ms, rows, job } = raster[language];
      console.log(`bench receipt: rasterising (${language}; layout, canvas, bits, ESC/POS; ${rows} rows, ${job.length} bytes): ${figures(ms)}`);
    }
    const job = Buffer.from(raster.fr.job);
    const printed = await printing(job);
    if (typeof printed === 'string') {
      console.log(`bench receipt: printing skipped (${printed})`);
      return;
    }
    console.log(`bench receipt: printing (${job.length} bytes through a private CUPS raw queue to its socket device's last byte): ${figures(printed)}`);
    console.log(`bench receipt: Complete to the printer's last byte, sum of the p50s: ${(p50(answer) + p50(raster.fr.ms) + p50(printed)).toFixed(1)} ms (fr), ${(p50(answer) + p50(raster.ar.ms) + p50(printed)).toFixed(1)} ms (ar)`);
    for (const language of ['fr', 'ar'] as const)
      console.log(`goal\tPOS Complete to the receipt's last byte (${language}), sum of the p50s\t\u2014\t${(p50(answer) + p50(raster[language].ms) + p50(printed)).toFixed(1)} ms`);
  });
});
