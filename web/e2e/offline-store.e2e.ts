import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { browser_for_file, HOSTED, json, list_page, owner_entry, preflight, RESULTS, stored_keys, until, user, watch_errors } from './browser';
import { expect_accessible } from './axe';
import { as_desktop_shell } from './shell-page';

/**
 * The desktop window's offline store under trouble: a browser profile whose
 * disk is full, and a database deleted while a change waits. Whatever the
 * desk was told is saved either reaches the server or is reported lost.
 */

const base_url = inject('base_url');
const browser = browser_for_file();
const GYM = '4';
const today = new Date().toISOString().slice(0, 10);
const DISK_FULL = "This PC's disk is full: the change was not saved";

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

type FakeGym = { down: boolean; received: string[]; desk_copies: number };

/** The gym server of one gym without members, answered inside the browser, with a switch that makes it unreachable. */
async function fake_gym(context: BrowserContext): Promise<FakeGym> {
  const gym: FakeGym = { down: false, received: [], desk_copies: 0 };
  await context.route(`${HOSTED}/**`, async (route) => {
    const request = route.request();
    if (gym.down) return route.abort('connectionrefused');
    if (request.method() === 'OPTIONS') return preflight(route);
    const path = new URL(request.url()).pathname.replace(/^\/api\/v1/, '');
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
        return json(route, 200, { data: { generated_at: new Date().toISOString(), week_start: today, partial: false, members: [], removed: [] } });
      case `${g}/desk/data`:
        gym.desk_copies += 1;
        return json(route, 200, {
          data: {
            generated_at: new Date().toISOString(),
            partial: false,
            gym: { id: 4, name: 'Iron Club Oran', code: 'IRN4', logo: null, phone: null, timezone: 'Africa/Algiers', currency: 'DZD', next_member_number: 0 },
            plans: [],
            groups: [],
            debts: [],
            drop_in_types: [],
            members: [],
            memberships: [],
            payments: [],
            checkins: [],
            drop_ins: [],
            removed: { members: [], memberships: [] },
          },
        });
      case `${g}/members`:
        if (request.method() === 'GET') return json(route, 200, list_page([]));
        if (request.method() === 'POST') {
          const body = request.postDataJSON() as { id: string; full_name: string };
          gym.received.push(body.full_name);
          return json(route, 201, { data: { id: body.id, full_name: body.full_name, member_number: gym.received.length } });
        }
        return json(route, 500, { message: 'the test expects no other write' });
      default:
        if (/\/(subscription-requests|shop\/orders)$/.test(path)) return json(route, 200, list_page([]));
        return json(route, 404, { message: 'Not found' });
    }
  });
  return gym;
}

/**
 * The desktop shell, and a switch for a full disk: with `__disk_full` set,
 * every write to the changes store fails with the error Chromium gives when
 * the profile has no room left.
 */
async function desk(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    if (!localStorage.getItem('corvel.lang')) localStorage.setItem('corvel.lang', 'en');
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: [unknown, IDBValidKey?]) {
      if ((window as unknown as { __disk_full?: boolean }).__disk_full && this.name === 'changes') {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
      return put.apply(this, args);
    } as typeof put;
  });
  await as_desktop_shell(context, { in_page: { 'api-token': 'desk-token' } });
}

/** Registers a member from the list's dialog; answers the dialog, which stays open when the save failed. */
async function add_member(page: Page, name: string) {
  await page.getByTestId('sidebar').getByRole('link', { name: 'Members' }).click();
  await page.getByRole('heading', { name: 'Members', exact: true }).waitFor();
  await page.getByRole('button', { name: 'New member' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel('Full name').fill(name);
  await dialog.getByLabel('Sell a membership now').uncheck();
  await dialog.getByRole('button', { name: 'Save' }).click();
  return dialog;
}

const waiting = (page: Page, count: number) => page.getByText(`${count} waiting to be sent`).first();

async function open_desk(context: BrowserContext): Promise<{ page: Page; errors: string[] }> {
  const page = await context.newPage();
  const errors = watch_errors(page);
  await page.goto(`/g/${GYM}/members`);
  await page.getByRole('heading', { name: 'Members', exact: true }).waitFor();
  await until(
    'the desk copy is stored',
    () => stored_keys(page),
    (keys) => keys.includes(`mirror:${GYM}`),
  );
  return { page, errors };
}

describe('the offline store of the desktop window', () => {
  it('refuses a change at once when the disk is full, and still sends every change it kept', async () => {
    const context = await browser.new_context({ baseURL: base_url, viewport: { width: 1280, height: 820 }, locale: 'en-GB' });
    await desk(context);
    const gym = await fake_gym(context);
    const { page, errors } = await open_desk(context);
    try {
      gym.down = true;
      await (await add_member(page, 'Nadia Cherif')).waitFor({ state: 'detached' });
      await (await add_member(page, 'Karim Saidi')).waitFor({ state: 'detached' });
      await waiting(page, 2).waitFor();

      // The disk fills up: the third member is refused at once and not counted.
      await page.evaluate(() => ((window as unknown as { __disk_full: boolean }).__disk_full = true));
      const dialog = await add_member(page, 'Lina Amrani');
      await page.getByText(DISK_FULL).waitFor();
      expect(await dialog.isVisible()).toBe(true);
      await page.screenshot({ path: `${RESULTS}offline-store-1-disk-full.png` });
      await page.keyboard.press('Escape');
      await waiting(page, 2).waitFor();

      // The server comes back while the disk is still full: both kept changes reach it, nothing stays counted.
      gym.down = false;
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await until(
        'both changes reach the server',
        () => gym.received.length,
        (n) => n >= 2,
      );
      await waiting(page, 2).waitFor({ state: 'detached' });
      await waiting(page, 1).waitFor({ state: 'detached' });
      expect(gym.received).toEqual(['Nadia Cherif', 'Karim Saidi']);
      await page.screenshot({ path: `${RESULTS}offline-store-2-sent.png` });
      expect(errors).toEqual([]);
    } catch (error) {
      await page.screenshot({ path: `${RESULTS}offline-store-disk-full-failure.png` });
      throw error;
    }
  });

  it('says how many waiting changes were lost when the database is deleted, also after a reload', async () => {
    const context = await browser.new_context({ baseURL: base_url, viewport: { width: 1280, height: 820 }, locale: 'en-GB' });
    await desk(context);
    const gym = await fake_gym(context);
    const { page, errors } = await open_desk(context);
    const lost = '1 check-in or change made on this PC was lost before it reached the server';
    try {
      gym.down = true;
      await (await add_member(page, 'Nadia Cherif')).waitFor({ state: 'detached' });
      await waiting(page, 1).waitFor();

      // The database goes away behind the program's back.
      await page.evaluate(
        () =>
          new Promise<void>((resolve, reject) => {
            const request = indexedDB.deleteDatabase('corvel-desktop');
            request.onsuccess = () => resolve();
            request.onerror = () => reject(request.error);
          }),
      );
      await page.getByRole('alert').filter({ hasText: lost }).waitFor();
      await waiting(page, 1).waitFor({ state: 'detached' });
      await page.screenshot({ path: `${RESULTS}offline-store-3-lost.png` });

      // The same alert in French and Arabic on a small screen, checked for accessibility.
      await page.setViewportSize({ width: 960, height: 640 });
      for (const [lang, text] of [
        ['fr', "1 pointage ou modification fait sur ce PC a été perdu avant d'atteindre le serveur"],
        ['ar', 'فُقدت عملية واحدة (حضور أو تغيير) سُجّلت على هذا الحاسوب قبل وصولها إلى الخادم'],
      ] as const) {
        await page.evaluate((l) => localStorage.setItem('corvel.lang', l), lang);
        await page.reload();
        await page.getByRole('alert').filter({ hasText: text }).waitFor();
        await expect_accessible(page);
        await page.screenshot({ path: `${RESULTS}offline-store-3-lost-${lang}-960.png` });
      }
      await page.evaluate(() => localStorage.setItem('corvel.lang', 'en'));
      await page.setViewportSize({ width: 1280, height: 820 });

      await page.reload();
      await page.getByRole('alert').filter({ hasText: lost }).waitFor();
      await page.getByRole('button', { name: 'I understand' }).click();
      await page.getByText(lost).waitFor({ state: 'detached' });

      // Back online, the page sends what it holds and asks for a new desk copy: nothing reaches the server.
      const copies = gym.desk_copies;
      gym.down = false;
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await until(
        'the page is back online',
        () => gym.desk_copies,
        (n) => n > copies,
      );
      expect(gym.received).toEqual([]);
      expect(await page.getByText('waiting to be sent').count()).toBe(0);
      expect(errors).toEqual([]);
    } catch (error) {
      await page.screenshot({ path: `${RESULTS}offline-store-lost-failure.png` });
      throw error;
    }
  });
});
