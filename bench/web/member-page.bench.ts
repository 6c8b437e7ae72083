/**
 * Opening one member's page, with the gym's face check-in on (a new gym's
 * default) and off, printed side by side in milliseconds from the
 * navigation (p50, p99, slowest):
 * - the member's name visible as a test robot finds it: Playwright waiting
 *   for the page's heading with the name, which asks the page itself and so
 *   also waits while the page's main thread is busy;
 * - the name drawn: Chromium's paint time of the heading's text (element
 *   timing);
 * - the member's answer in (the detail request's last byte);
 * - the longest task of the page's main thread in the 3 s after the name was
 *   drawn (what a click in that time waits for at worst).
 * Against the real gym server (hosted mode, PHP's built-in web server,
 * SQLite) and the page as it ships (a production build served by `vite
 * preview`), in headless Chromium at 1366 × 768, signed in as the gym's
 * owner. Each run loads the page afresh in a new tab of one browser profile
 * (its HTTP cache warm, as the desktop program's page is), so that nothing
 * an earlier run loaded is still in the page's memory; the two settings take
 * turns so that the machine's load falls on both alike.
 *
 * A run whose page does not show the member, shows another face card than
 * the setting asks for, or throws a script error fails the benchmark: no
 * figure is printed for it.
 *
 *   cd web && npx vitest run --config ../bench/web/member-page.config.mjs
 * BENCH_RUNS changes the runs of each setting (default 40);
 * BENCH_CPU_SLOWDOWN slows Chromium's CPU by that factor (a slower desk PC).
 */
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext } from 'playwright-core';
import { build, preview } from 'vite';
import { describe, it } from 'vitest';
import { free_port, GymServer } from '../../web/e2e/gym-server';
import { hosted_api } from '../../web/e2e/hosted-api';

const RUNS = Math.max(5, Number(process.env.BENCH_RUNS ?? 40));
/** Chromium's CPU slowdown factor (1 = this machine's speed), for a slower front-desk PC. */
const SLOWDOWN = Math.max(1, Number(process.env.BENCH_CPU_SLOWDOWN ?? 1));
const web = fileURLToPath(new URL('../../web/', import.meta.url));
const OWNER = { name: 'Nadia Mansouri', phone: '0550334455', password: 'bench-member-2025', gym: 'Olympia Gym Sétif', wilaya: 'Sétif' };
const MEMBER = 'Yacine Bouzid-Khelifi';
/** How long after the name showed the main thread is watched for long tasks. */
const BUSY_WINDOW_MS = 3_000;
/** The face card's text for each setting (French): what proves the setting reached the page. */
const FACE_CARD = { on: "Aucun visage enregistré.", off: 'Le pointage par visage est désactivé pour cette salle.' };

type Mode = keyof typeof FACE_CARD;
type Run = { robot_ms: number; name_ms: number; answer_ms: number; busy_ms: number };

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

function figures(values: number[]): { p50: string; p99: string; slowest: string } {
  const sorted = [...values].sort((a, b) => a - b);
  const f = (ms: number) => `${Math.round(ms)} ms`;
  return { p50: f(quantile(sorted, 0.5)), p99: f(quantile(sorted, 0.99)), slowest: f(sorted[sorted.length - 1]) };
}

/** Two columns, one per setting, for one measured quantity. */
function side_by_side(what: string, on: number[], off: number[]): string {
  const a = figures(on);
  const b = figures(off);
  return `bench member page: ${what}: face check-in on p50 ${a.p50}, p99 ${a.p99}, slowest ${a.slowest} | off p50 ${b.p50}, p99 ${b.p99}, slowest ${b.slowest} (${on.length} runs each)`;
}

/**
 * Marks the heading that holds the member's name for element timing as soon
 * as it is in the document, and keeps the page's long tasks, both from the
 * very start of each page.
 */
function watch_page(name: string) {
  const page = window as unknown as { __name_paint?: number; __long_tasks: { start: number; duration: number }[] };
  page.__long_tasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      const timed = entry as PerformanceEntry & { identifier?: string; renderTime?: number; loadTime?: number };
      if (entry.entryType === 'longtask') page.__long_tasks.push({ start: entry.startTime, duration: entry.duration });
      else if (timed.identifier === 'member-name' && page.__name_paint === undefined) page.__name_paint = timed.renderTime || timed.loadTime;
    }
  }).observe({ entryTypes: ['element', 'longtask'] });
  const mark = new MutationObserver(() => {
    for (const heading of document.querySelectorAll('h1')) {
      if (heading.textContent?.trim() === name && !heading.hasAttribute('elementtiming')) {
        heading.setAttribute('elementtiming', 'member-name');
        mark.disconnect();
      }
    }
  });
  mark.observe(document, { childList: true, subtree: true, characterData: true });
}

describe('member page', () => {
  it('navigation to the member\'s name, face check-in on and off', async () => {
    // The server must list the page's origin for CORS before the page exists: pick the port first.
    const page_port = await free_port();
    const page_origin = `http://127.0.0.1:${page_port}`;
    const server = await GymServer.start({ port: await free_port(), page_origins: [page_origin] });
    const hosted = hosted_api(server.origin);
    let site: { origin: string; close(): Promise<void> } | null = null;
    const browser = await chromium.launch({
      executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
    });
    try {
      const { gym_id, token } = await hosted.owner_gym(OWNER, 'fr');
      const call = <T>(method: string, path: string, body?: unknown) => hosted.call<T>(method, `/gyms/${gym_id}${path}`, body, token);
      // A member as the desk meets one: a running membership, a debt, a visit.
      const member = await call<{ id: string }>('POST', '/members', {
        full_name: MEMBER,
        phone: '0661 23 45 67',
        membership: { duration_days: 30, price: 3000, amount_paid: 2000, payment_method: 'cash' },
      });
      await call('POST', `/members/${member.id}/debts`, { amount: 800, description: 'Shake protéiné' });
      await call('POST', '/attendance/manual', { gym_member_id: member.id });

      site = await page_site(page_port, server.origin);
      const context = await browser.newContext({ baseURL: page_origin, viewport: { width: 1366, height: 768 }, locale: 'fr-FR' });
      await sign_in(context, gym_id);
      await context.addInitScript(watch_page, MEMBER);

      const set_face = (mode: Mode) => call('PUT', '/settings/attendance', { allow_face_checkin: mode === 'on' });
      const url = `/g/${gym_id}/members/${member.id}`;
      const answer_path = `/api/v1/gyms/${gym_id}/members/${member.id}`;

      async function run(mode: Mode): Promise<Run> {
        const page = await context.newPage();
        const errors: string[] = [];
        page.on('pageerror', (error) => errors.push(error.message));
        try {
          if (SLOWDOWN > 1) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: SLOWDOWN });
          await page.goto(url, { timeout: 30_000 }).catch((error: Error) => {
            throw new Error(`face check-in ${mode}: the page did not load within 30 s (${error.message.split('\n')[0]})`);
          });
          const shown = await page.getByRole('heading', { level: 1, name: MEMBER }).waitFor({ timeout: 30_000 }).then(() => true, () => false);
          if (!shown) throw new Error(`face check-in ${mode}: the member's name did not show within 30 s (${page.url()})`);
          // On the page's clock, whose zero is the navigation, as every other figure.
          const robot_ms = await page.evaluate(() => performance.now());
          const painted = await page.waitForFunction(() => (window as unknown as { __name_paint?: number }).__name_paint, null, { timeout: 10_000, polling: 50 }).catch(() => null);
          if (!painted) throw new Error(`face check-in ${mode}: Chromium reported no paint of the member's name`);
          const name_ms = (await painted.jsonValue()) as number;
          // The setting reached the page: its face card says so.
          const card = await page.getByText(FACE_CARD[mode], { exact: false }).first().waitFor({ timeout: 20_000 }).then(() => true, () => false);
          if (!card) throw new Error(`face check-in ${mode}: the face card does not say "${FACE_CARD[mode]}"`);
          await page.waitForFunction((until) => performance.now() >= until, name_ms + BUSY_WINDOW_MS, { timeout: 30_000, polling: 200 });
          const { answer_ms, tasks } = await page.evaluate((path) => {
            const answer = performance.getEntriesByType('resource').find((entry) => new URL(entry.name).pathname === path) as PerformanceResourceTiming | undefined;
            return { answer_ms: answer?.responseEnd ?? Number.NaN, tasks: (window as unknown as { __long_tasks: { start: number; duration: number }[] }).__long_tasks };
          }, answer_path);
          if (!Number.isFinite(answer_ms)) throw new Error(`face check-in ${mode}: the member's answer was not seen`);
          if (errors.length) throw new Error(`face check-in ${mode}: script errors: ${errors.join('; ')}`);
          const busy_ms = Math.max(0, ...tasks.filter((t) => t.start + t.duration > name_ms && t.start < name_ms + BUSY_WINDOW_MS).map((t) => t.duration));
          return { robot_ms, name_ms, answer_ms, busy_ms };
        } finally {
          await page.close();
        }
      }

      // One unmeasured run per setting fills the HTTP cache and the server's own caches.
      for (const mode of ['on', 'off'] as const) {
        await set_face(mode);
        await run(mode);
      }
      const runs: Record<Mode, Run[]> = { on: [], off: [] };
      for (let i = 0; i < RUNS; i += 1) {
        for (const mode of i % 2 ? (['off', 'on'] as const) : (['on', 'off'] as const)) {
          await set_face(mode);
          runs[mode].push(await run(mode));
        }
      }
      const of = (key: keyof Run) => [runs.on.map((r) => r[key]), runs.off.map((r) => r[key])] as const;
      console.log(side_by_side("navigation to the member's name visible (found by a test robot)", ...of('robot_ms')));
      console.log(side_by_side("navigation to the member's name drawn", ...of('name_ms')));
      console.log(side_by_side("navigation to the member's answer in", ...of('answer_ms')));
      console.log(side_by_side(`longest main-thread task in the ${BUSY_WINDOW_MS / 1000} s after the name`, ...of('busy_ms')));
      for (const mode of ['on', 'off'] as const) {
        const name = figures(runs[mode].map((r) => r.name_ms));
        console.log(`goal\tmember page: navigation to the member's name drawn, face check-in ${mode}, p50\t\u2014\t${name.p50}`);
      }
    } finally {
      await browser.close();
      await site?.close();
      await server.stop();
      server.remove();
    }
  });
});

/** The page built for this server and served on the given port. */
async function page_site(port: number, api_origin: string): Promise<{ origin: string; close(): Promise<void> }> {
  const dist = mkdtempSync(join(tmpdir(), 'tarvo-member-page-bench-'));
  const before = process.env.VITE_HOSTED_ORIGIN;
  process.env.VITE_HOSTED_ORIGIN = api_origin;
  try {
    await build({ root: web, logLevel: 'error', build: { outDir: dist, emptyOutDir: true } });
  } finally {
    if (before === undefined) delete process.env.VITE_HOSTED_ORIGIN;
    else process.env.VITE_HOSTED_ORIGIN = before;
  }
  const server = await preview({ root: web, logLevel: 'error', build: { outDir: dist }, preview: { host: '127.0.0.1', port, strictPort: true, open: false } });
  return {
    origin: `http://127.0.0.1:${port}`,
    async close() {
      await server.close();
      rmSync(dist, { recursive: true, force: true });
    },
  };
}

/** Signs the owner in through the page once; the profile keeps the session for every later tab. */
async function sign_in(context: BrowserContext, gym_id: number): Promise<void> {
  const page = await context.newPage();
  try {
    await page.goto('/login');
    await page.getByLabel('Téléphone ou e-mail').fill(OWNER.phone);
    await page.getByLabel('Mot de passe', { exact: true }).fill(OWNER.password);
    await page.getByRole('button', { name: 'Se connecter' }).click();
    await page.waitForURL(`**/g/${gym_id}`, { timeout: 30_000 });
  } finally {
    await page.close();
  }
}
