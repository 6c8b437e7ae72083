import { chromium, type Browser, type BrowserContext } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { HOSTED, json, mock_api, RESULTS, watch_errors } from './browser';

/** The live screen, a screen window and the entrance kiosk in a real Chromium, in English and in Arabic. */

const base_url = inject('base_url');
const GYM = '4';

let browser: Browser | undefined;
const open: BrowserContext[] = [];

beforeAll(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
  });
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await Promise.all(open.splice(0).map((context) => context.close()));
});

const member = (id: string, name: string, state: string, balance_due: number) => ({
  id,
  member_number: Number(id.slice(1)),
  full_name: name,
  photo: null,
  status: 'active',
  balance_due,
  membership: { state, plan_name: 'Monthly', end_date: '2099-01-31', days_remaining: state === 'expiring' ? 3 : 40, sessions_remaining: 6 },
});

function live_list() {
  const at = (s: number) => new Date(Date.now() - s * 1000).toISOString();
  const base = { reason: null, message: null, pin: null, device_user_name: null, drop_in: null };
  return {
    today: { total: 3 },
    events: [
      { ...base, key: 'c:3', at: at(5), status: 'granted', method: 'code', door: null, member: member('m3', 'Samir Benali', 'expiring', 2500) },
      { ...base, key: 'c:2', at: at(300), status: 'granted', method: 'nfc', door: 'gate:g1', member: member('m2', 'Yasmine Haddad', 'active', 0) },
      {
        ...base,
        key: 'd:1',
        at: at(900),
        status: 'granted',
        method: 'drop_in',
        door: null,
        device_user_name: 'Karim',
        member: null,
        drop_in: { id: '1', name: 'Karim', type_name: 'With shower', photo: null },
      },
    ],
  };
}

async function desk(language: 'en' | 'ar'): Promise<BrowserContext> {
  const context = await browser!.newContext({ baseURL: base_url, viewport: { width: 1366, height: 900 }, permissions: ['camera'] });
  open.push(context);
  await context.addInitScript((lang) => localStorage.setItem('corvel.lang', lang), language);
  await context.route(
    (url) => !url.href.startsWith(base_url) && !url.href.startsWith(HOSTED),
    (route) => route.abort(),
  );
  await mock_api(context, true);
  await context.route(`${HOSTED}/api/v1/gyms/${GYM}/attendance/live`, (route) =>
    route.request().method() === 'OPTIONS' ? route.fallback() : json(route, 200, { data: live_list() }),
  );
  return context;
}

describe('the live screen', () => {
  it.each(['en', 'ar'] as const)('shows the newest arrival large and the earlier ones, accessibly (%s)', async (language) => {
    const context = await desk(language);
    const page = await context.newPage();
    const errors = watch_errors(page);
    await page.goto(`/g/${GYM}/live`);
    await page.getByRole('heading', { name: 'Samir Benali' }).waitFor();
    await page.getByText('Yasmine Haddad').waitFor();
    if (language === 'ar') expect(await page.evaluate(() => document.documentElement.dir)).toBe('rtl');
    await page.screenshot({ path: `${RESULTS}live-screen-${language}.png` });
    await expect_accessible(page);
    expect(errors).toEqual([]);
  });

  it('opens as a screen window named after its number, with its door chooser', async () => {
    const context = await desk('en');
    const page = await context.newPage();
    const errors = watch_errors(page);
    await page.goto(`/g/${GYM}/screen/2`);
    await page.getByRole('heading', { name: 'Samir Benali' }).waitFor();
    expect(await page.title()).toBe('Tarvo · Screen 2');
    await expect_accessible(page);
    expect(errors).toEqual([]);
  });
});

describe('the entrance kiosk', () => {
  it.each(['en', 'ar'] as const)('shows the pass reader on a black page, accessibly (%s)', async (language) => {
    const context = await desk(language);
    const page = await context.newPage();
    const errors = watch_errors(page);
    await page.goto(`/g/${GYM}/entrance`);
    await page.getByText('Hold the QR from the Tarvo app up to the camera').waitFor();
    await page.screenshot({ path: `${RESULTS}entrance-${language}.png` });
    await expect_accessible(page);
    expect(errors).toEqual([]);
  });
});
