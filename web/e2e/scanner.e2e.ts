import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { chromium, type Browser, type BrowserContext } from 'playwright-core';
import { prepareZXingModule, readBarcodes, writeBarcode } from 'zxing-wasm/full';
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { HOSTED, json, mock_api, RESULTS, watch_errors } from './browser';

/**
 * The camera scanner and the member card in a real Chromium: the camera is
 * Chromium's fake device playing a video of a QR code written here, and the
 * printed card's QR code is read back with the same barcode library.
 */

const base_url = inject('base_url');
const GYM = '4';
const PASS = 'KP1:C:E2EQR4821';
const CAMERA_FILE = `${RESULTS}scanner-camera.y4m`;

const require = createRequire(import.meta.url);
prepareZXingModule({ overrides: { wasmBinary: readFileSync(require.resolve('zxing-wasm/full/zxing_full.wasm')).buffer as ArrayBuffer } });

/** A few frames of a white 640×480 picture with the QR code of `text` in its middle, as Chromium's fake camera reads them. */
async function write_camera_video(text: string, file: string) {
  const written = await writeBarcode(text, { format: 'QRCode', ecLevel: 'M', scale: 1, withQuietZones: false });
  if (written.error) throw new Error(written.error);
  const { data, width: modules } = written.symbol;
  const [w, h, cell] = [640, 480, 10];
  const y_plane = new Uint8Array(w * h).fill(235);
  const origin_x = Math.floor((w - modules * cell) / 2);
  const origin_y = Math.floor((h - modules * cell) / 2);
  for (let my = 0; my < modules; my++) {
    for (let mx = 0; mx < modules; mx++) {
      if (data[my * modules + mx] >= 128) continue;
      for (let y = 0; y < cell; y++) y_plane.fill(16, (origin_y + my * cell + y) * w + origin_x + mx * cell, (origin_y + my * cell + y) * w + origin_x + (mx + 1) * cell);
    }
  }
  const chroma = new Uint8Array((w / 2) * (h / 2) * 2).fill(128);
  const frame = Buffer.concat([Buffer.from('FRAME\n'), y_plane, chroma]);
  writeFileSync(file, Buffer.concat([Buffer.from(`YUV4MPEG2 W${w} H${h} F10:1 Ip A1:1 C420jpeg\n`), ...Array.from({ length: 5 }, () => frame)]));
}

let browser: Browser | undefined;
const open: BrowserContext[] = [];

beforeAll(async () => {
  await write_camera_video(PASS, CAMERA_FILE);
  const executablePath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
  if (!existsSync(executablePath)) throw new Error(`no Chromium at ${executablePath}`);
  browser = await chromium.launch({
    executablePath,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-video-capture=${CAMERA_FILE}`,
    ],
  });
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await Promise.all(open.splice(0).map((context) => context.close()));
});

/** A signed-in owner of gym 4; every request to a host other than the page's and the gym server's is refused and kept. */
async function desk(deviceScaleFactor = 1): Promise<{ context: BrowserContext; elsewhere: string[]; fetched: string[] }> {
  const context = await browser!.newContext({ baseURL: base_url, viewport: { width: 1280, height: 900 }, locale: 'en-GB', permissions: ['camera'], deviceScaleFactor });
  open.push(context);
  await context.addInitScript(() => localStorage.setItem('corvel.lang', 'en'));
  const elsewhere: string[] = [];
  const fetched: string[] = [];
  await context.route(
    (url) => !url.href.startsWith(base_url) && !url.href.startsWith(HOSTED),
    (route) => {
      elsewhere.push(route.request().url());
      return route.abort();
    },
  );
  context.on('request', (request) => fetched.push(request.url()));
  await mock_api(context, true);
  return { context, elsewhere, fetched };
}

describe('the camera scanner', () => {
  it("checks in the member whose QR code the camera shows, with the reader's code from the page itself", async () => {
    const { context, elsewhere, fetched } = await desk();
    const scans: unknown[] = [];
    await context.route(`${HOSTED}/api/v1/gyms/${GYM}/attendance/scan`, (route) => {
      if (route.request().method() === 'OPTIONS') return route.fallback();
      scans.push(route.request().postDataJSON());
      return json(route, 200, {
        data: {
          status: 'granted',
          reason: null,
          message: 'Welcome! Check-in saved.',
          warnings: [],
          offline: false,
          passage: false,
          reentry: null,
          membership: null,
          checkin: { id: '91', method: 'member_qr', checked_in_at: new Date().toISOString(), section_id: null },
          member: { id: 'm1', member_number: 7, full_name: 'Samir Benali', photo: null, status: 'active' },
        },
      });
    });
    const page = await context.newPage();
    const errors = watch_errors(page);
    await page.goto(`/g/${GYM}/scanner`);
    await page.getByRole('heading', { name: 'Check-in', level: 1 }).waitFor();
    await page.getByRole('heading', { name: 'Access granted' }).waitFor({ timeout: 20_000 });
    await page.getByRole('list', { name: 'Recent check-ins' }).getByText('Samir Benali').waitFor();

    // The same code stays in view: it is not checked in again within a few seconds.
    await page.waitForTimeout(2000);
    expect(scans).toEqual([{ payload: PASS }]);
    expect(fetched.filter((url) => url.endsWith('.wasm')).map((url) => new URL(url).origin)).toEqual([base_url]);
    expect(elsewhere).toEqual([]);
    await page.screenshot({ path: `${RESULTS}scanner-camera.png` });
    // Paused, the camera reads no more, and the result gives way to the waiting side after its 8 seconds.
    await page.getByRole('button', { name: 'Pause' }).click();
    const sent = scans.length;
    await page.getByRole('heading', { name: 'Ready to scan' }).waitFor({ timeout: 10_000 });
    expect(scans.length).toBe(sent);
    await expect_accessible(page);
    await page.getByRole('button', { name: 'USB scanner' }).click();
    await page.getByRole('textbox', { name: 'Waiting for scan…' }).waitFor();
    await expect_accessible(page);
    await page.getByRole('button', { name: 'Search' }).click();
    await page.getByRole('searchbox', { name: 'Search by name, number, phone or card' }).waitFor();
    await expect_accessible(page);
    expect(errors).toEqual([]);
  });
});

describe('the member card', () => {
  const card = {
    member_id: 'm1',
    member_number: 42,
    full_name: 'Samir Benali',
    photo: null,
    card_code: 'K7QX2M9P',
    card_token: 'KP1:C:K7QX2M9P',
    checkin_code: '4821',
    gym: { name: 'Iron Club Oran', code: 'IRN4', logo: null, phone: '0555 12 34 56' },
  };

  it('prints the card alone at its real size, its QR code holding the card token', async () => {
    const { context } = await desk(2);
    await context.route(`${HOSTED}/api/v1/gyms/${GYM}/members/m1/card`, (route) =>
      route.request().method() === 'OPTIONS' ? route.fallback() : json(route, 200, { data: card }),
    );
    const page = await context.newPage();
    const errors = watch_errors(page);
    await page.goto(`/g/${GYM}/members/m1/card`);
    const shown = page.getByTestId('member-card');
    await shown.waitFor();
    await expect_accessible(page);

    const pdf = (await page.pdf({ preferCSSPageSize: true, printBackground: true })).toString('latin1');
    expect(pdf.match(/\/Type\s*\/Page\b/g)?.length).toBe(1);
    const box = /\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/.exec(pdf);
    // 85.6 × 54 mm in points.
    expect(Number(box?.[1])).toBeCloseTo(242.65, 0);
    expect(Number(box?.[2])).toBeCloseTo(153.07, 0);

    await page.emulateMedia({ media: 'print' });
    const size = await shown.boundingBox();
    const qr = await shown.locator('svg').boundingBox();
    const mm = 96 / 25.4;
    expect(size?.width).toBeCloseTo(85.6 * mm, 0);
    expect(size?.height).toBeCloseTo(54 * mm, 0);
    expect(qr?.width).toBeCloseTo(25 * mm, 0);
    expect(await page.getByRole('button', { name: 'Print' }).isVisible()).toBe(false);

    const png = await shown.screenshot({ path: `${RESULTS}member-card-print.png`, scale: 'device' });
    const read = await readBarcodes(new Uint8Array(png), { formats: ['QRCode'] });
    expect(read.map((code) => code.text)).toEqual([card.card_token]);
    expect(errors).toEqual([]);
  });
});
