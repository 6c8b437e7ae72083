/**
 * The page's start to its first route drawn, in headless Chromium, for the
 * program's two first routes: the sign-in page of a signed-out desk and the
 * gym's overview of a signed-in one. Each run is a start of the page: a new
 * browser profile (nothing cached), the page as it ships (the production
 * build in web/dist, served from this machine like the program's embedded
 * assets) in the shell's stand-in of the window "main" (the boot of the
 * desktop program: token from the secret store, its background work), the
 * gym server answered inside the browser, so that the figures are the page's
 * own. Printed, in milliseconds from the navigation's start (the page's
 * clock zero), p50 and p99:
 * - the first contentful paint, as Chromium's paint timing reports it;
 * - the route's heading drawn: Chromium's paint time of the first heading
 *   of the page (element timing);
 * and the JavaScript the page had loaded by the heading's paint (brotli).
 *
 * A run whose route does not show, or that throws a script error, fails the
 * benchmark: no figure is printed for it.
 *
 *   cd web && npx vitest run --config ../bench/web/first-route.config.mjs
 * BENCH_RUNS changes the runs of each route (default 20); BENCH_CPU_SLOWDOWN
 * slows Chromium's CPU by that factor (a slower desk PC); BENCH_DIST serves
 * another build of the page (a folder like web/dist), to compare two builds.
 */
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext } from 'playwright-core';
import { preview } from 'vite';
import { describe, it } from 'vitest';
import { launch, mock_api, watch_errors } from '../../web/e2e/browser';
import { free_port } from '../../web/e2e/gym-server';
import { as_desktop_shell } from '../../web/e2e/shell-page';
import { read_chunks } from '../../web/bench/bundle-size.mjs';

const RUNS = Math.max(5, Number(process.env.BENCH_RUNS ?? 20));
const SLOWDOWN = Math.max(1, Number(process.env.BENCH_CPU_SLOWDOWN ?? 1));
/** The goal of the start to the first contentful paint, p99, on each route. */
const PAINT_GOAL_MS = 1000;
const web = fileURLToPath(new URL('../../web/', import.meta.url));
const dist = process.env.BENCH_DIST ? resolve(process.env.BENCH_DIST) : `${web}dist`;

type Route = { name: string; signed_in: boolean; url: RegExp; heading: string };
const ROUTES: Route[] = [
  { name: 'sign-in page (signed out)', signed_in: false, url: /\/login$/, heading: 'Bon retour parmi nous' },
  { name: "desk's first page (signed in, the gym's overview)", signed_in: true, url: /\/g\/4$/, heading: '' },
];
type Run = { paint_ms: number; heading_ms: number; scripts: string[] };

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

function figures(values: number[]) {
  const sorted = [...values].sort((a, b) => a - b);
  return { p50: quantile(sorted, 0.5), p99: quantile(sorted, 0.99) };
}

/** Marks the page's first heading for element timing as soon as it is in the document. */
function watch_heading() {
  const page = window as unknown as { __heading_paint?: number; __heading_text?: string };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      const timed = entry as PerformanceEntry & { identifier?: string; renderTime?: number; loadTime?: number };
      if (timed.identifier === 'route-heading' && page.__heading_paint === undefined) page.__heading_paint = timed.renderTime || timed.loadTime;
    }
  }).observe({ type: 'element', buffered: true });
  const mark = new MutationObserver(() => {
    const heading = document.querySelector('h1');
    if (heading && heading.textContent?.trim()) {
      heading.setAttribute('elementtiming', 'route-heading');
      page.__heading_text = heading.textContent.trim();
      mark.disconnect();
    }
  });
  mark.observe(document, { childList: true, subtree: true, characterData: true });
}

describe('first route', () => {
  it('start to the first paint of the sign-in page and of the desk', async () => {
    const chunks = read_chunks(dist) as Map<string, { brotli: number }>;
    const port = await free_port();
    const site = await preview({ root: web, logLevel: 'error', build: { outDir: dist }, preview: { host: '127.0.0.1', port, strictPort: true, open: false } });
    const origin = `http://127.0.0.1:${port}`;
    const browser = await launch();
    try {
      async function run(route: Route): Promise<Run> {
        const context: BrowserContext = await browser.newContext({ baseURL: origin, viewport: { width: 1280, height: 820 }, locale: 'fr-FR' });
        try {
          await as_desktop_shell(context, { in_page: route.signed_in ? { 'api-token': 'desk-token' } : {} });
          await mock_api(context, route.signed_in);
          await context.addInitScript(watch_heading);
          const page = await context.newPage();
          const errors = watch_errors(page);
          if (SLOWDOWN > 1) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: SLOWDOWN });
          await page.goto('/', { timeout: 30_000 });
          const painted = await page
            .waitForFunction(() => (window as unknown as { __heading_paint?: number }).__heading_paint, null, { timeout: 30_000, polling: 50 })
            .catch(() => null);
          if (!painted) throw new Error(`${route.name}: no heading was drawn within 30 s (${page.url()})`);
          const heading_ms = (await painted.jsonValue()) as number;
          const { text, paint_ms, scripts } = await page.evaluate((until) => {
            const first = performance.getEntriesByType('paint').find((entry) => entry.name === 'first-contentful-paint');
            const loaded = (performance.getEntriesByType('resource') as PerformanceResourceTiming[])
              .filter((entry) => new URL(entry.name).pathname.endsWith('.js') && entry.responseEnd <= until)
              .map((entry) => new URL(entry.name).pathname.replace(/^\//, ''));
            return { text: (window as unknown as { __heading_text?: string }).__heading_text ?? '', paint_ms: first?.startTime ?? Number.NaN, scripts: loaded };
          }, heading_ms);
          if (!route.url.test(new URL(page.url()).pathname)) throw new Error(`${route.name}: the page went to ${page.url()}`);
          if (route.heading && text !== route.heading) throw new Error(`${route.name}: the first heading reads "${text}"`);
          if (route.signed_in && !(await page.getByTestId('app-layout').count())) throw new Error(`${route.name}: no gym layout`);
          if (!Number.isFinite(paint_ms)) throw new Error(`${route.name}: Chromium reported no first contentful paint`);
          if (errors.length) throw new Error(`${route.name}: script errors: ${errors.join('; ')}`);
          return { paint_ms, heading_ms, scripts };
        } finally {
          await context.close();
        }
      }

      // One unmeasured start per route: the server and the browser's own start-up costs.
      for (const route of ROUTES) await run(route);
      const runs = new Map<Route, Run[]>(ROUTES.map((route) => [route, []]));
      for (let i = 0; i < RUNS; i += 1) {
        for (const route of i % 2 ? [...ROUTES].reverse() : ROUTES) runs.get(route)!.push(await run(route));
      }
      const ms = (n: number) => `${Math.round(n)} ms`;
      for (const route of ROUTES) {
        const done = runs.get(route)!;
        const paint = figures(done.map((r) => r.paint_ms));
        const heading = figures(done.map((r) => r.heading_ms));
        const scripts = new Set(done.flatMap((r) => r.scripts));
        const brotli = [...scripts].reduce((sum, name) => sum + (chunks.get(name)?.brotli ?? 0), 0);
        console.log(`bench first route: ${route.name}: start to first contentful paint p50 ${ms(paint.p50)}, p99 ${ms(paint.p99)} (${done.length} starts)`);
        console.log(`bench first route: ${route.name}: start to the route's heading drawn p50 ${ms(heading.p50)}, p99 ${ms(heading.p99)}`);
        console.log(`bench first route: ${route.name}: JavaScript loaded by the heading's paint: ${scripts.size} files, ${(brotli / 1024).toFixed(1)} KiB brotli`);
        console.log(`goal\tstart to first contentful paint, ${route.name}, p99\t< ${PAINT_GOAL_MS} ms\t${ms(paint.p99)}`);
      }
    } finally {
      await browser.close();
      await site.close();
    }
  });
});
