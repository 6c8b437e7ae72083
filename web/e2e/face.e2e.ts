import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { HOSTED, json, mock_api, RESULTS } from './browser';
import { build_face_probe, serve_probe } from './face-probe-build';

const base_url = inject('base_url');
const en = JSON.parse(readFileSync(new URL('../src/lib/i18n/locales/en.json', import.meta.url), 'utf8'));
const THRESHOLD = 0.55;

const FRANCK = ['01829', '02045', '02159', '02221', '02683', '02888', '03909', '03979', '04000', '04035', '04117'].map((n) => `franck_${n}.jpg`);
/** One photo per enrolled member. */
const ENROLLED = { franck: FRANCK[0], cage: 'cage.jpg', sean: 'SeanConnery.jpg', audrey: 'audrey.jpg' };
/** People who are not enrolled. */
const STRANGERS = [
  'obama4_crop.jpg',
  'kim1_crop.jpg',
  'queen20_crop.jpg',
  'terminator_crop.jpg',
  'chuck_crop.jpg',
  'bill-murray-snl_crop.jpg',
  'fragrance-George-Clooney-main_crop.jpg',
  'Justin-Bieber2_crop.jpg',
  'ri_1_crop.jpg',
  'average2_crop.jpg',
];

const camera_dir = fileURLToPath(new URL('../node_modules/.cache/tarvo-face-camera/', import.meta.url));
const camera_file = `${camera_dir}franck.y4m`;
let browser: Browser;
let page: Page;
let probe_code: string;
const embeddings = new Map<string, number[]>();
const dot = (a: number[], b: number[]) => a.reduce((sum, v, i) => sum + v * b[i], 0);

async function open_page(permissions: string[], prepare?: (context: BrowserContext) => Promise<void>): Promise<Page> {
  const context = await browser.newContext({ baseURL: base_url, permissions, locale: 'en-GB' });
  await mock_api(context);
  await serve_probe(context, probe_code);
  await prepare?.(context);
  const opened = await context.newPage();
  await opened.goto('/');
  await opened.addScriptTag({ url: '/face-probe.js', type: 'module' });
  await opened.waitForFunction(() => 'face_probe' in window);
  return opened;
}

/** A .y4m video (plain header, then raw I420 frames) of the given RGBA frames, each shown `repeat` times at 10 frames a second. */
function y4m(frames: { width: number; height: number; rgba: Buffer }[], repeat: number): Buffer {
  const { width, height } = frames[0];
  const parts: Buffer[] = [Buffer.from(`YUV4MPEG2 W${width} H${height} F10:1 Ip A1:1 C420jpeg\n`)];
  for (const { rgba } of frames) {
    const y = Buffer.alloc(width * height);
    const u = Buffer.alloc((width / 2) * (height / 2));
    const v = Buffer.alloc((width / 2) * (height / 2));
    for (let row = 0; row < height; row += 1)
      for (let col = 0; col < width; col += 1) {
        const i = (row * width + col) * 4;
        y[row * width + col] = 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
        if (row % 2 === 0 && col % 2 === 0) {
          const k = (row / 2) * (width / 2) + col / 2;
          u[k] = 128 - 0.168736 * rgba[i] - 0.331264 * rgba[i + 1] + 0.5 * rgba[i + 2];
          v[k] = 128 + 0.5 * rgba[i] - 0.418688 * rgba[i + 1] - 0.081312 * rgba[i + 2];
        }
      }
    for (let n = 0; n < repeat; n += 1) parts.push(Buffer.from('FRAME\n'), y, u, v);
  }
  return Buffer.concat(parts);
}

async function embed(name: string): Promise<number[]> {
  const known = embeddings.get(name);
  if (known) return known;
  const got = await page.evaluate((url) => window.face_probe.embed_photo(url), `/face-photos/${name}`);
  if (!got.embedding) throw new Error(`${name}: ${got.problem}`);
  embeddings.set(name, got.embedding);
  return got.embedding;
}

async function match(name: string) {
  const entries = await Promise.all(Object.entries(ENROLLED).map(async ([memberId, photo]) => ({ memberId, vectors: [await embed(photo)] })));
  const result = await page.evaluate(([embedding, list]) => window.face_probe.match(embedding, list), [await embed(name), entries] as const);
  console.log(`${name}: best ${result?.memberId} ${result?.score.toFixed(3)}, runner-up ${result?.runnerUp.toFixed(3)}`);
  return result!;
}

beforeAll(async () => {
  const executablePath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
  if (!existsSync(executablePath)) throw new Error(`no Chromium at ${executablePath}`);
  probe_code = await build_face_probe();
  // The fake camera's file is opened when a page asks for the camera: the
  // live loop's test writes it from frames the browser decodes.
  mkdirSync(camera_dir, { recursive: true });
  // Chromium's fake camera needs its file to exist when a page asks for it
  // (else every request fails as "no camera"): a black frame until then.
  writeFileSync(camera_file, y4m([{ width: 64, height: 48, rgba: Buffer.alloc(64 * 48 * 4) }], 1));
  browser = await chromium.launch({
    executablePath,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-video-capture=${camera_file}`,
    ],
  });
  page = await open_page([]);
  const loaded = await page.evaluate(() => window.face_probe.load());
  console.log(`face models loaded in ${loaded.ms.toFixed(0)} ms, landmarker on the ${loaded.delegate}`);
}, 120_000);

afterAll(async () => {
  await browser?.close();
});

describe('face recognition with the real models', () => {
  it('matches every frame of one person with the enrolled frame', async () => {
    for (const frame of FRANCK.slice(1)) {
      expect(await match(frame)).toMatchObject({ memberId: 'franck', matched: true });
    }
  }, 120_000);

  it.each([
    { photo: 'cage2_crop.jpg', member: 'cage' },
    { photo: 'sean_guru2_crop.jpg', member: 'sean' },
    { photo: 'audrey_crop.jpg', member: 'audrey' },
  ])(
    'matches $photo with $member’s other photo',
    async ({ photo, member }) => {
      expect(await match(photo)).toMatchObject({ memberId: member, matched: true });
    },
    60_000,
  );

  it('matches no stranger, and no two different people reach the threshold', async () => {
    for (const photo of STRANGERS) expect((await match(photo)).matched).toBe(false);
    const people = [...Object.values(ENROLLED), ...STRANGERS];
    let closest = -1;
    for (const [i, a] of people.entries()) for (const b of people.slice(i + 1)) closest = Math.max(closest, dot(await embed(a), await embed(b)));
    console.log(`closest pair of different people: ${closest.toFixed(3)}`);
    expect(closest).toBeLessThan(THRESHOLD);
  }, 120_000);

  it('says the camera was refused when the user refused it', async () => {
    const refused = await page.evaluate(() => window.face_probe.camera_error());
    expect(refused).toBe('members.photo.cameraDenied');
    expect(en.members.photo.cameraDenied).toBe('Camera access was refused. Allow the camera in the browser settings, or upload a file.');
    const allowed = await open_page(['camera']);
    expect(await allowed.evaluate(() => window.face_probe.camera_error())).toBeNull();
  }, 60_000);

  it('checks in the member the camera sees, once, in the live loop', async () => {
    const template = Buffer.from(Float32Array.from(await embed(FRANCK[0])).buffer).toString('base64');
    const frames = [];
    for (const name of FRANCK.slice(1, 5)) {
      const decoded = await page.evaluate((url) => window.face_probe.decode_photo(url), `/face-photos/${name}`);
      frames.push({ width: decoded.width, height: decoded.height, rgba: Buffer.from(decoded.rgba, 'base64') });
    }
    writeFileSync(camera_file, y4m(frames, 5));
    const checkins: unknown[] = [];
    const panel = await open_page(['camera'], async (context) => {
      await context.addInitScript(() => {
        localStorage.setItem('corvel.lang', 'en');
        localStorage.setItem('corvel.faceCheckin', 'on');
      });
      await context.route(`${HOSTED}/api/v1/gyms/4/attendance/faces*`, (route) =>
        route.request().method() === 'OPTIONS'
          ? route.fallback()
          : json(route, 200, {
              data: {
                full: true,
                generated_at: new Date().toISOString(),
                enabled: true,
                model: 'mobilefacenet-192-v1',
                removed: [],
                faces: [{ gym_member_id: '31', full_name: 'Franck Morel', member_number: 31, embeddings: [template] }],
              },
            }),
      );
      await context.route(`${HOSTED}/api/v1/gyms/4/attendance/face`, (route) => {
        if (route.request().method() === 'OPTIONS') return route.fallback();
        checkins.push(route.request().postDataJSON());
        return json(route, 200, { data: { status: 'granted', message: 'Welcome', member: { id: '31', full_name: 'Franck Morel' } } });
      });
    });
    await panel.evaluate(() => window.face_probe.mount_panel());
    await panel.getByText('Welcome, Franck Morel!').waitFor({ timeout: 30_000 });
    await panel.locator('#face-probe-panel').screenshot({ path: `${RESULTS}face-panel.png` });
    expect(checkins).toEqual([{ gym_member_id: '31', score: expect.any(Number) }]);
    const score = (checkins[0] as { score: number }).score;
    console.log(`live loop: checked in with score ${score.toFixed(3)}`);
    expect(score).toBeGreaterThanOrEqual(THRESHOLD);
    expect(await panel.evaluate(() => window.face_probe.granted)).toBe(1);
    // The member stays in view: the cooldown keeps them from checking in again.
    await panel.waitForTimeout(3_000);
    expect(checkins).toHaveLength(1);
  }, 90_000);
});
