import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { browser_for_file, HOSTED, json, list_page, mock_api, RESULTS, watch_errors } from './browser';
import { as_desktop_shell } from './shell-page';

/**
 * The desk's card reader in a real browser: a USB reader types a card's
 * number like a keyboard into whatever field has the focus; the page takes
 * the burst back out of the field and checks the card in.
 */

const base_url = inject('base_url');
const browser = browser_for_file();
const GYM = '4';

type Answer = { status: number; data: Record<string, unknown> };

const member = { id: '0b6d1c5e-0000-4000-8000-000000000001', member_number: 7, full_name: 'Samir Benali', photo: null, status: 'active' };

function result(status: string, reason: string | null, message: string, with_member = true) {
  return {
    status,
    reason,
    message,
    warnings: [],
    offline: false,
    passage: false,
    reentry: null,
    membership: null,
    checkin: status === 'granted' ? { id: '91', method: 'nfc', checked_in_at: new Date().toISOString(), section_id: null } : null,
    member: with_member ? member : null,
  };
}

const empty_page = list_page([]);

/** The gym's answers the members page needs, and the check-in answer of the test. */
async function serve_gym(context: BrowserContext, answer: Answer) {
  const badges: unknown[] = [];
  await mock_api(context, true);
  // Added after the general mock, so these answers come first.
  await context.route(`${HOSTED}/api/v1/gyms/${GYM}/**`, async (route) => {
    const request = route.request();
    if (request.method() === 'OPTIONS') return route.fallback();
    const path = new URL(request.url()).pathname.replace(`/api/v1/gyms/${GYM}`, '');
    if (path === '/attendance/badge' && request.method() === 'POST') {
      badges.push(request.postDataJSON());
      return json(route, answer.status, answer.status === 422 ? { message: answer.data.message, code: 'checkin_denied', data: answer.data } : { data: answer.data });
    }
    if (path === '/members' && request.method() === 'GET') return json(route, 200, empty_page);
    if (path === '/member-bin') return json(route, 200, { data: { members: [], days: 30 } });
    return route.fallback();
  });
  return badges;
}

async function open_members(answer: Answer): Promise<{ page: Page; badges: unknown[]; errors: string[] }> {
  const context = await browser.new_context({ baseURL: base_url, viewport: { width: 1280, height: 820 }, locale: 'en-GB' });
  await context.addInitScript(() => {
    localStorage.setItem('corvel.lang', 'en');
    localStorage.setItem('tarvo.cardReader', JSON.stringify({ enabled: true, format: 'decimal' }));
    // Records the tones instead of playing them; a new context starts
    // suspended, as in a window nobody has clicked yet.
    const tones: { frequency: number; type: string }[] = [];
    (window as unknown as { __tones: typeof tones }).__tones = tones;
    class RecordingContext {
      state = 'suspended';
      currentTime = 0;
      destination = {};
      async resume() {
        this.state = 'running';
      }
      async close() {
        this.state = 'closed';
      }
      createOscillator() {
        const context = this;
        const tone = { frequency: 0, type: '' };
        return {
          set type(value: string) {
            tone.type = value;
          },
          frequency: {
            set value(value: number) {
              tone.frequency = value;
            },
          },
          connect() {},
          // Tones scheduled on a suspended clock never sound.
          start: () => {
            if (context.state === 'running') tones.push(tone);
          },
          stop() {},
        };
      }
      createGain() {
        return { gain: { value: 1 }, connect() {} };
      }
    }
    (window as unknown as { AudioContext: unknown }).AudioContext = RecordingContext;
  });
  const badges = await serve_gym(context, answer);
  const page = await context.newPage();
  const errors = watch_errors(page);
  await page.goto(`/g/${GYM}/members`);
  await page.getByRole('searchbox', { name: 'Search by name, number, phone or card' }).waitFor();
  return { page, badges, errors };
}

/** A person types slowly into the search field, then the reader types its card and Enter. */
async function swipe_into_search(page: Page, card: string) {
  const search = page.getByRole('searchbox', { name: 'Search by name, number, phone or card' });
  await search.click();
  await page.keyboard.type('Sam', { delay: 120 });
  await page.waitForTimeout(200);
  await page.keyboard.type(card, { delay: 10 });
  await page.keyboard.press('Enter');
  return search;
}

const tones = (page: Page) => page.evaluate(() => (window as unknown as { __tones: { frequency: number; type: string }[] }).__tones);

describe('the desk card reader', () => {
  it.each<[string, Answer, string, string, { frequency: number; type: string }[]]>([
    ['granted', { status: 200, data: result('granted', null, 'Welcome! Check-in saved.') }, 'success', 'Welcome, Samir Benali', [{ frequency: 880, type: 'sine' }]],
    [
      'already_checked_in',
      { status: 200, data: result('already_checked_in', 'already_checked_in', 'Already checked in recently.') },
      'warning',
      'Samir Benali · Already checked in recently.',
      [{ frequency: 660, type: 'sine' }],
    ],
    [
      'denied',
      { status: 422, data: result('denied', 'member_not_found', 'Not in the member list.', false) },
      'error',
      'Card 8106606 belongs to no member.',
      [
        { frequency: 220, type: 'square' },
        { frequency: 180, type: 'square' },
      ],
    ],
  ])('takes a card typed into the search field back out and checks it in: %s', async (status, answer, kind, toast, expected_tones) => {
    const { page, badges, errors } = await open_members(answer);
    const search = await swipe_into_search(page, '0008106606');

    const shown = page.locator('[data-sonner-toast]').filter({ hasText: toast });
    await shown.waitFor();
    expect(await shown.getAttribute('data-type')).toBe(kind);
    expect(await search.inputValue()).toBe('Sam');
    expect(badges).toEqual([{ badge: '8106606' }]);
    expect(await tones(page)).toEqual(expected_tones);
    await page.screenshot({ path: `${RESULTS}desk-card-${status}.png` });
    expect(errors).toEqual([]);
  });

  it('leaves a typed text that is no card number in the field', async () => {
    const { page, badges } = await open_members({ status: 200, data: result('granted', null, 'Welcome! Check-in saved.') });
    const search = await swipe_into_search(page, '12345');
    await page.waitForTimeout(500);
    expect(await search.inputValue()).toBe('Sam12345');
    expect(badges).toEqual([]);
  });
});

describe('the desk card reader in the desktop program', () => {
  it('asks the server with the body and key its offline replay would use', async () => {
    const context = await browser.new_context({ baseURL: base_url, viewport: { width: 1280, height: 820 }, locale: 'en-GB' });
    await as_desktop_shell(context, { in_page: { 'api-token': 'desk-token' } });
    const sent: { body: Record<string, unknown>; key: string | undefined }[] = [];
    await mock_api(context, true);
    const today = new Date().toISOString().slice(0, 10);
    await context.route(`${HOSTED}/api/v1/gyms/${GYM}/**`, async (route) => {
      const request = route.request();
      if (request.method() === 'OPTIONS') return route.fallback();
      const path = new URL(request.url()).pathname.replace(`/api/v1/gyms/${GYM}`, '');
      switch (path) {
        case '/attendance/badge':
          sent.push({ body: request.postDataJSON() as Record<string, unknown>, key: request.headers()['idempotency-key'] });
          return json(route, 200, { data: result('granted', null, 'Welcome! Check-in saved.') });
        case '/attendance/offline-roster':
          return json(route, 200, { data: { generated_at: new Date().toISOString(), week_start: today, partial: false, members: [], removed: [] } });
        case '/members':
          return json(route, 200, empty_page);
        case '/member-bin':
          return json(route, 200, { data: { members: [], days: 30 } });
        default:
          return route.fallback();
      }
    });
    await context.addInitScript(() => {
      localStorage.setItem('corvel.lang', 'en');
      localStorage.setItem('tarvo.cardReader', JSON.stringify({ enabled: true, format: 'hex' }));
    });
    const page = await context.newPage();
    const errors = watch_errors(page);
    await page.goto(`/g/${GYM}/members`);
    await page.getByRole('searchbox', { name: 'Search by name, number, phone or card' }).waitFor();

    const before = Date.now();
    const search = await swipe_into_search(page, '1A2B3C4D5E');
    await page.locator('[data-sonner-toast]').filter({ hasText: 'Welcome, Samir Benali' }).waitFor();
    expect(await search.inputValue()).toBe('Sam');
    expect(sent).toHaveLength(1);
    const [{ body, key }] = sent;
    expect(body).toMatchObject({ badge: '725372254' });
    expect(Date.parse(String(body.at))).toBeGreaterThanOrEqual(before - 1000);
    expect(key).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(errors).toEqual([]);
  });
});
