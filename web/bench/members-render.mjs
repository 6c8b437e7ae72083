// Times the members list in Chromium against a mock gym server: the first
// page of rows, moving to the next page, and selecting a page of members
// while more and more members stay selected from earlier pages (the
// selection survives page changes, so it grows with every page).
//
//   node bench/members-render.mjs [pages=50]
//
// A step that fails prints FAIL and no figures, and the run exits 1.
//
// It builds the page as it ships into a temporary folder (nothing written to
// dist) and serves that build on 127.0.0.1:5392.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build, preview } from 'vite';

const PAGES = Number(process.argv[2] ?? 50);
const PER_PAGE = 20;
const PORT = 5392;
const HOSTED = 'https://hub.tarvo.app';
const root = fileURLToPath(new URL('..', import.meta.url));

const membership = (n) => ({
  id: `ms-${n}`,
  plan: { id: 'p1', name: n % 3 ? 'Monthly' : '12 sessions' },
  start_date: '2026-12-01',
  end_date: '2026-12-31',
  status: 'active',
  days_remaining: n % 30,
  sessions_remaining: n % 3 ? null : n % 12,
  is_expiring_soon: n % 30 < 7,
  is_upcoming: false,
  amount_paid: 3000,
  created_at: '2026-12-01T09:00:00Z',
});
const row = (n) => ({
  id: `m-${n}`,
  full_name: `Member ${n}`,
  member_number: n,
  photo: null,
  phone: `+21355500${String(n).padStart(4, '0')}`,
  status: n % 17 ? 'active' : 'blocked',
  has_app: n % 2 === 0,
  pending_sync: n % 11 === 0,
  current_membership: n % 5 ? membership(n) : null,
  latest_membership: n % 5 ? null : { ...membership(n), status: 'expired' },
  balance_due: n % 4 ? 0 : 1500,
  last_checkin_at: new Date(Date.now() - n * 3_600_000).toISOString(),
});
const entry = {
  gym: { id: 4, name: 'Bench Gym', code: 'BNCH', wilaya: 'Oran', logo: null, is_verified: true, currency: 'DZD' },
  role: 'owner',
  abilities: ['view_dashboard', 'record_attendance', 'manage_members', 'view_reports', 'manage_plans', 'manage_gym', 'manage_staff'],
};

const dist = mkdtempSync(join(tmpdir(), 'tarvo-members-bench-'));
await build({ root, logLevel: 'warn', build: { outDir: dist, emptyOutDir: true } });
const server = await preview({
  root,
  logLevel: 'error',
  build: { outDir: dist },
  preview: { host: '127.0.0.1', port: PORT, strictPort: true, open: false },
});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu'],
});

try {
  const context = await browser.newContext({ baseURL: `http://127.0.0.1:${PORT}`, viewport: { width: 1280, height: 900 } });
  await context.addInitScript(() => localStorage.setItem('corvel.lang', 'en'));
  await context.route(`${HOSTED}/**`, async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    const path = url.pathname.replace(/^\/api\/v1/, '');
    const cors = { 'Access-Control-Allow-Origin': request.headers()['origin'] ?? '*', 'Access-Control-Allow-Credentials': 'true' };
    const json = (body) => route.fulfill({ status: 200, contentType: 'application/json', headers: cors, body: JSON.stringify(body) });
    if (request.method() === 'OPTIONS') {
      return route.fulfill({
        status: 204,
        headers: {
          ...cors,
          'Access-Control-Allow-Headers': request.headers()['access-control-request-headers'] ?? '',
          'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE',
        },
      });
    }
    if (path === '/sanctum/csrf-cookie') return route.fulfill({ status: 204, headers: cors });
    if (path === '/auth/me') return json({ data: { id: 1, name: 'Bench', phone: null, email: null, avatar: null, roles: [] } });
    if (path === '/me/managed-gyms') return json({ data: [entry] });
    if (path === '/gyms/4/member-bin') return json({ data: { members: [], days: 7 } });
    if (path === '/gyms/4/members') {
      const page = Number(url.searchParams.get('page') ?? 1);
      const data = Array.from({ length: PER_PAGE }, (_, i) => row((page - 1) * PER_PAGE + i + 1));
      return json({ data, meta: { total: PAGES * PER_PAGE, current_page: page, last_page: PAGES, per_page: PER_PAGE } });
    }
    return route.fulfill({ status: 404, contentType: 'application/json', headers: cors, body: '{"message":"Not found"}' });
  });
  const page = await context.newPage();

  const started = Date.now();
  await page.goto('/g/4/members');
  await page.getByText('Member 1', { exact: true }).waitFor({ timeout: 60_000 });
  const first_ms = Date.now() - started;

  const page_ms = [];
  const select_ms = [];
  for (let n = 1; n <= PAGES; n++) {
    await page.getByText(`Member ${(n - 1) * PER_PAGE + 1}`, { exact: true }).waitFor();
    select_ms.push(
      await page.evaluate(async (count) => {
        const box = document.querySelector('thead input[type="checkbox"]');
        if (!box) throw new Error('no select-all box in the table head');
        const at = performance.now();
        box.click();
        // Wait until the bar shows the new count, i.e. React has rendered the selection.
        while (!document.body.textContent.includes(`${count} members selected`)) await new Promise((r) => requestAnimationFrame(r));
        return performance.now() - at;
      }, n * PER_PAGE),
    );
    if (n === PAGES) break;
    const at = Date.now();
    // The next-page button is named by the page it opens ("2 / 50").
    await page.getByRole('button', { name: `${n + 1} / ${PAGES}`, exact: true }).click();
    await page.getByText(`Member ${n * PER_PAGE + 1}`, { exact: true }).waitFor();
    page_ms.push(Date.now() - at);
  }

  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)] ?? 0;
  const fmt = (ms) => `${ms.toFixed(1)} ms`.padStart(10);
  console.log(`members list, ${PER_PAGE} rows a page, ${PAGES} pages (the built page)`);
  console.log(`${'first page shown (includes loading the code)'.padEnd(64)}${fmt(first_ms)}`);
  console.log(`${'next page shown, median'.padEnd(64)}${fmt(median(page_ms))}`);
  console.log(`${'select a page, first 10 pages, median'.padEnd(64)}${fmt(median(select_ms.slice(0, 10)))}`);
  console.log(`${`select a page, last 10 pages (up to ${PAGES * PER_PAGE} selected), median`.padEnd(64)}${fmt(median(select_ms.slice(-10)))}`);
  const goal = (figure, ms) => console.log(`goal\t${figure}\t\u2014\t${ms.toFixed(1)} ms`);
  goal('members list, first page shown (with loading the code)', first_ms);
  goal('members list, next page shown, median', median(page_ms));
  goal(`members list, select a page with up to ${PAGES * PER_PAGE} selected, median`, median(select_ms.slice(-10)));
  await context.close();
} catch (error) {
  console.log(`FAIL members list: ${error?.message ?? error}`);
  process.exitCode = 1;
} finally {
  await browser.close();
  await server.close();
  rmSync(dist, { recursive: true, force: true });
}
