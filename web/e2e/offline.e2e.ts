import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { browser_for_file, HOSTED, json, list_page, owner_entry, preflight, RESULTS, stored_keys, until, user, watch_errors } from './browser';
import { as_desktop_shell } from './shell-page';

/**
 * Two tabs of one browser profile, both running as the desktop shell of the
 * same PC: they share the offline database, the broadcast channels, the web
 * locks, the local storage (so one device id and one editor status) and,
 * through a binding to this process, one secret store.
 */

const base_url = inject('base_url');
const browser = browser_for_file();
const GYM = '4';
const today = new Date().toISOString().slice(0, 10);
const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);

type Member = Record<string, unknown> & { id: string; member_number: number; full_name: string };

function member_row(id: string, member_number: number, full_name: string): Member {
  return {
    id,
    gym_id: 4,
    member_number,
    full_name,
    phone: null,
    gender: null,
    date_of_birth: null,
    guardian_name: null,
    guardian_phone: null,
    license_number: null,
    license_expires_on: null,
    medical_expires_on: null,
    notes: null,
    checkin_code: null,
    document_issues: [],
    photo: null,
    card_code: `CARD${member_number}AAAAAAA`.slice(0, 12),
    badge_number: null,
    device_pin: null,
    status: 'active',
    has_app: false,
    joined_at: `${yesterday}T08:00:00Z`,
    last_checkin_at: null,
    checkins_count: 0,
    created_at: `${yesterday}T08:00:0${member_number}Z`,
  };
}

const editor = {
  configured: true,
  this_device: true,
  device_name: 'Front desk',
  online: true,
  released: false,
  seen_at: null,
  claimed_at: `${today}T07:00:00Z`,
  user: { name: user.name },
  pending: 0,
  others_can_edit: false,
  others_can_add: false,
};

/** The gym server of one gym, answered inside the browser, with a switch that makes it unreachable. */
type FakeGym = {
  down: boolean;
  /** Pages whose desk copy requests are refused (so that they can only read another tab's copy). */
  no_copy_for: Set<Page>;
  members: Member[];
  /** The number the next new member gets (the gym's record holds the highest one given). */
  next_number: number;
  /** Each replayed change as it reached the server: its key and the tab that sent it. */
  replays: { key: string; name: string; page: Page | null }[];
  desk_copies: number;
};

async function fake_gym(context: BrowserContext): Promise<FakeGym> {
  const gym: FakeGym = {
    down: false,
    no_copy_for: new Set(),
    members: [member_row('0b6d1c5e-0000-4000-8000-000000000001', 1, 'Samir Benali'), member_row('0b6d1c5e-0000-4000-8000-000000000002', 2, 'Yasmine Rahmani')],
    next_number: 3,
    replays: [],
    desk_copies: 0,
  };
  const listed = () => [...gym.members].reverse().map((m) => ({ ...m, current_membership: null, latest_membership: null, balance_due: 0 }));
  await context.route(`${HOSTED}/**`, async (route) => {
    const request = route.request();
    if (gym.down) return route.abort('connectionrefused');
    if (request.method() === 'OPTIONS') return preflight(route);
    const path = new URL(request.url()).pathname.replace(/^\/api\/v1/, '');
    const page = request.frame()?.page() ?? null;
    const g = `/gyms/${GYM}`;
    switch (path) {
      case '/auth/me':
        return json(route, 200, { data: user });
      case '/me/managed-gyms':
        return json(route, 200, { data: [owner_entry] });
      case `${g}/editor`:
      case `${g}/editor/heartbeat`:
        return json(route, 200, { data: editor });
      case `${g}/attendance/offline-roster`:
        return json(route, 200, {
          data: { generated_at: new Date().toISOString(), week_start: today, partial: false, members: [], removed: [] },
        });
      case `${g}/desk/data`:
        if (page && gym.no_copy_for.has(page)) return json(route, 503, { message: 'busy' });
        gym.desk_copies += 1;
        return json(route, 200, {
          data: {
            generated_at: new Date().toISOString(),
            partial: false,
            gym: {
              id: 4,
              name: 'Iron Club Oran',
              code: 'IRN4',
              logo: null,
              phone: null,
              timezone: 'Africa/Algiers',
              currency: 'DZD',
              next_member_number: gym.next_number - 1,
            },
            plans: [],
            groups: [],
            debts: [],
            drop_in_types: [],
            members: gym.members,
            memberships: [],
            payments: [],
            checkins: [],
            drop_ins: [],
            removed: { members: [], memberships: [] },
          },
        });
      case `${g}/members`:
        if (request.method() === 'GET') return json(route, 200, list_page(listed()));
        if (request.method() === 'POST' && request.headers()['x-desk-replay'] === '1') {
          const body = request.postDataJSON() as { id: string; full_name: string };
          const key = request.headers()['idempotency-key'] ?? '';
          gym.replays.push({ key, name: body.full_name, page });
          // A slow answer keeps the sending tab inside its run for a while:
          // a second sender would replay the same change meanwhile.
          await new Promise((resolve) => setTimeout(resolve, 700));
          let row = gym.members.find((m) => m.id === body.id);
          if (!row) {
            row = member_row(body.id, gym.next_number++, body.full_name);
            gym.members.push(row);
          }
          return json(route, 201, { data: { ...row, current_membership: null, latest_membership: null, balance_due: 0 } });
        }
        return json(route, 500, { message: 'the test expects no other write' });
      case `${g}/member-bin`:
        return json(route, 200, { data: { members: [], days: 30 } });
      default:
        if (/\/(subscription-requests|shop\/orders)$/.test(path)) return json(route, 200, list_page([]));
        return json(route, 404, { message: 'Not found' });
    }
  });
  return gym;
}

type Secrets = { values: Map<string, string>; writes: string[] };

/** The desktop shell in every tab of the context, with one secret store for all of them. */
async function with_shared_secrets(context: BrowserContext): Promise<Secrets> {
  const secrets: Secrets = { values: new Map([['api-token', 'desk-token']]), writes: [] };
  await context.exposeBinding('__secret_store', async (_source, op: string, key: string, value?: string) => {
    // A store that takes a moment to answer about the offline key, so that
    // two tabs starting together both ask before either has written it.
    if (key === 'offline-key') await new Promise((resolve) => setTimeout(resolve, 600));
    if (op === 'get') return secrets.values.get(key) ?? null;
    if (op === 'set') {
      secrets.writes.push(key);
      secrets.values.set(key, String(value));
    } else secrets.values.delete(key);
    return null;
  });
  await context.addInitScript(() => localStorage.setItem('corvel.lang', 'en'));
  await as_desktop_shell(context, { binding: '__secret_store' });
  return secrets;
}

async function open_members(page: Page) {
  await page.getByTestId('sidebar').getByRole('link', { name: 'Members' }).click();
  await page.getByRole('heading', { name: 'Members', exact: true }).waitFor();
}

/** Registers a member from the list's dialog; the page then opens the new member's page. */
async function add_member(page: Page, name: string) {
  await open_members(page);
  await page.getByRole('button', { name: 'New member' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel('Full name').fill(name);
  await dialog.getByLabel('Sell a membership now').uncheck();
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
}

const waiting = (page: Page, count: number) => page.getByText(`${count} waiting to be sent`).first();
const row_of = (page: Page, name: string) => page.getByRole('row').filter({ has: page.getByRole('link', { name, exact: true }) });

describe('two windows of the desktop program on one PC', () => {
  it('share one offline key and one desk copy, and send the changes made offline once', async () => {
    const context = await browser.new_context({ baseURL: base_url, viewport: { width: 1280, height: 820 }, locale: 'en-GB' });
    const secrets = await with_shared_secrets(context);
    const gym = await fake_gym(context);
    const first = await context.newPage();
    const second = await context.newPage();
    const errors = [...[first, second].map(watch_errors)];
    // The second window never gets a desk copy of its own.
    gym.no_copy_for.add(second);

    // Both windows start at the same moment and both need the key at once.
    await Promise.all([first.goto(`/g/${GYM}/members`), second.goto(`/g/${GYM}/members`)]);
    try {
      await run(first, second, gym, secrets, errors);
    } catch (error) {
      await first.screenshot({ path: `${RESULTS}offline-two-windows-failure-first.png` });
      await second.screenshot({ path: `${RESULTS}offline-two-windows-failure-second.png` });
      throw error;
    }
  });
});

async function run(first: Page, second: Page, gym: FakeGym, secrets: Secrets, errors: string[][]) {
  {
    for (const page of [first, second]) await row_of(page, 'Samir Benali').waitFor();
    await until(
      'the first window stores the desk copy',
      () => stored_keys(first),
      (keys) => keys.includes(`mirror:${GYM}`),
    );
    expect(secrets.writes.filter((key) => key === 'offline-key')).toHaveLength(1);
    expect([...secrets.values.keys()].sort()).toEqual(['api-token', 'offline-key']);
    expect(Buffer.from(secrets.values.get('offline-key')!, 'base64')).toHaveLength(32);

    // The server goes away. The first window registers two members.
    gym.down = true;
    await add_member(first, 'Nadia Cherif');
    await add_member(first, 'Karim Saidi');
    await first.getByText('No internet').first().waitFor();
    await open_members(first);
    for (const name of ['Nadia Cherif', 'Karim Saidi']) await row_of(first, name).getByRole('img', { name: 'Not sent yet' }).waitFor();
    // The numbers this PC proposed, which the server keeps when they are free.
    expect(await row_of(first, 'Nadia Cherif').getByText('#3', { exact: true }).count()).toBe(1);
    expect(await row_of(first, 'Karim Saidi').getByText('#4', { exact: true }).count()).toBe(1);
    await first.screenshot({ path: `${RESULTS}offline-two-windows-1-first.png` });

    // The second window counts them too and finds them, read from the
    // first window's sealed copy with the changes on top.
    await waiting(second, 2).waitFor();
    await waiting(first, 2).waitFor();
    await second.getByLabel('Search by name, number, phone or card').fill('nadia');
    await row_of(second, 'Nadia Cherif').getByRole('img', { name: 'Not sent yet' }).waitFor();
    expect(await row_of(second, 'Samir Benali').count()).toBe(0);
    await second.screenshot({ path: `${RESULTS}offline-two-windows-2-second.png` });
    expect(gym.replays).toEqual([]);

    // The server is back; both windows notice at the same moment and both
    // try to send, but only one of them may.
    gym.down = false;
    gym.no_copy_for.clear();
    await Promise.all([first, second].map((page) => page.evaluate(() => window.dispatchEvent(new Event('online')))));
    await until(
      'both changes reach the server',
      () => gym.replays.length,
      (n) => n >= 2,
    );
    for (const page of [first, second]) {
      await waiting(page, 2).waitFor({ state: 'detached', timeout: 20_000 });
      await waiting(page, 1).waitFor({ state: 'detached', timeout: 20_000 });
    }
    // Give a second sender time to show itself.
    await new Promise((resolve) => setTimeout(resolve, 1_500));
    expect(gym.replays.map((r) => r.name)).toEqual(['Nadia Cherif', 'Karim Saidi']);
    expect(new Set(gym.replays.map((r) => r.key)).size).toBe(2);
    expect(new Set(gym.replays.map((r) => r.page)).size).toBe(1);
    expect(gym.members.filter((m) => m.full_name === 'Nadia Cherif').map((m) => m.member_number)).toEqual([3]);
    expect(gym.members.filter((m) => m.full_name === 'Karim Saidi').map((m) => m.member_number)).toEqual([4]);

    // Sent and covered by a new desk copy: no window marks them any more.
    await first.reload();
    await row_of(first, 'Karim Saidi').waitFor();
    expect(await row_of(first, 'Karim Saidi').getByRole('img', { name: 'Not sent yet' }).count()).toBe(0);
    await first.screenshot({ path: `${RESULTS}offline-two-windows-3-sent.png` });
    expect(secrets.writes.filter((key) => key === 'offline-key')).toHaveLength(1);
    expect(errors.flat()).toEqual([]);
  }
}
