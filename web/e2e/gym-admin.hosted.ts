import type { Locator, Page } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { browser_for_file, RESULTS, watch_errors } from './browser';
import { hosted_api, make_super_admin, signed_in_pages } from './hosted-api';

const { page_origin, api_origin } = inject('hosted');
const browser = browser_for_file();

/** This file's own owner and gym, so that its equipment, posts, staff and settings meet no other test's. */
const OWNER = { name: 'Samira Bouzid', phone: '0557112299', password: 'titan-gym-2025', gym: 'Titan Gym Béjaïa', wilaya: 'Béjaïa' };
/** Managers of that gym, given their accounts by the owner through the staff endpoint. */
const MANAGER = { name: 'Walid Kaci', phone: '0557223300', password: 'manager-shift-25' };
const OTHER_MANAGER = { name: 'Yasmine Saadi', phone: '0557223311', password: 'manager-other-25' };
const TRAINER = { name: 'Hakim Ouali', phone: '0557223322', password: 'trainer-shift-25' };
/**
 * The platform administrator this file makes with the host's command, and a
 * user they ban: both trainers of the owner's gym, whose accounts the staff
 * endpoint creates (registrations from one address are few per hour).
 */
const PLATFORM = { name: 'Nassim Belkacem', phone: '0557334455', password: 'platform-desk-25' };
const OFFENDER = { name: 'Farid Zerrouki', phone: '0557334466', password: 'offender-gym-25' };
type Equipment = { id: number; name: string; category: string; quantity: number; status: string; image: string | null };
type Post = { id: number; title: string | null; body: string | null; image: string | null };
type StaffEntry = { id: number; role: string; user: { id: number; name: string; phone: string | null } };
type AttendanceSettings = { self_checkin_mode: string; has_location: boolean; allow_card?: boolean };

let gym_id = 0;
let token = '';
const signed_in_page = signed_in_pages(browser, page_origin);

const hosted = hosted_api(api_origin);
const call = <T>(method: string, path: string, body?: unknown, bearer = token) => hosted.call<T>(method, path, body, bearer);
const gym = (path: string) => `/gyms/${gym_id}${path}`;

/** The owner's gym, made on first use. */
async function owner_gym(): Promise<void> {
  if (gym_id) return;
  ({ gym_id, token } = await hosted.owner_gym(OWNER, 'en'));
}

/**
 * An English page at `path` (under the owner's gym unless it starts with
 * "/"), signed in as `who` (the first time through the sign-in form, later
 * from the kept session); the page's script errors.
 */
async function open(path: string, who: { phone: string; password: string } = OWNER) {
  await owner_gym();
  const page = await signed_in_page(who);
  const errors = watch_errors(page);
  await page.goto(path.startsWith('/') ? path : `/g/${gym_id}/${path}`);
  await page.locator('main h1').first().waitFor();
  return { page, errors };
}

/** A small PNG (a square of `side` pixels in `colour`), drawn by the browser. */
async function small_png(page: Page, side: number, colour: string): Promise<{ name: string; mimeType: string; buffer: Buffer }> {
  const data_url = await page.evaluate(
    ({ size, fill }) => {
      const canvas = document.createElement('canvas');
      canvas.width = size;
      canvas.height = size;
      const context = canvas.getContext('2d')!;
      context.fillStyle = fill;
      context.fillRect(0, 0, size, size);
      return canvas.toDataURL('image/png');
    },
    { size: side, fill: colour },
  );
  return { name: 'photo.png', mimeType: 'image/png', buffer: Buffer.from(data_url.split(',')[1], 'base64') };
}

/** The error toast with this text. */
const error_toast = (page: Page, text: string) => page.locator('[data-sonner-toast][data-type="error"]').filter({ hasText: text });

/** The requests of this method whose path ends with `suffix`, counted as the page sends them. */
function count_requests(page: Page, method: string, suffix: RegExp): () => number {
  let sent = 0;
  page.on('request', (request) => {
    if (request.method() === method && suffix.test(new URL(request.url()).pathname)) sent += 1;
  });
  return () => sent;
}

/** Whether there are images and every one has been fetched and decoded (a stored photo is served back). */
const images_loaded = (images: Locator) => images.evaluateAll((shown) => shown.length > 0 && shown.every((image) => (image as HTMLImageElement).naturalWidth > 0));

describe('the gym administration pages against the hosted gym server', () => {
  it('equipment needs a photo; without a category it is stored in "General", and the next one keeps the category typed before', async () => {
    const { page, errors } = await open('profile');
    const posted = count_requests(page, 'POST', /\/equipment$/);
    await page.getByText('No equipment listed yet').waitFor();
    const line = page.locator('form').filter({ has: page.getByLabel('Equipment name') });
    const [name, category, quantity] = [line.getByLabel('Equipment name'), line.getByLabel('Category'), line.getByLabel('Quantity')];
    const photo = line.getByLabel('Equipment photo');
    const add = line.getByRole('button', { name: 'Add' });

    await name.fill('Leg press');
    await add.click();
    await error_toast(page, 'Add a photo of the equipment').waitFor();
    await page.waitForTimeout(300);
    expect(posted()).toBe(0);
    expect(await call<Equipment[]>('GET', gym('/equipment'))).toEqual([]);
    expect(await name.inputValue()).toBe('Leg press');

    // With a photo and no category.
    await photo.setInputFiles(await small_png(page, 64, '#2e86de'));
    await line.locator('img').waitFor();
    let answered = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/equipment'));
    await add.click();
    expect((await answered).status()).toBe(201);
    await page.getByText('× 1').waitFor();
    expect(await name.inputValue()).toBe('');
    expect(await line.locator('img').count()).toBe(0);

    // Another one with its own category, then one more without typing it again.
    for (const [item, typed] of [
      ['Dumbbells 10 kg', 'Free weights'],
      ['Kettlebell 16 kg', null],
    ] as const) {
      await photo.setInputFiles(await small_png(page, 48, '#10ac84'));
      await line.locator('img').waitFor();
      await name.fill(item);
      if (typed) await category.fill(typed);
      await quantity.fill('4');
      answered = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/equipment'));
      await add.click();
      expect((await answered).status()).toBe(201);
      await page.getByText(item).waitFor();
      expect(await category.inputValue()).toBe('Free weights');
      expect(await quantity.inputValue()).toBe('1');
    }

    const stored = await call<Equipment[]>('GET', gym('/equipment'));
    expect(stored.map(({ name: n, category: c, quantity: q }) => [n, c, q]).sort()).toEqual([
      ['Dumbbells 10 kg', 'Free weights', 4],
      ['Kettlebell 16 kg', 'Free weights', 4],
      ['Leg press', 'General', 1],
    ]);
    expect(stored.every((item) => item.image !== null)).toBe(true);
    // Each listed item (name "× quantity") with its stored photo served back.
    const items = page.locator('main li').filter({ hasText: '×' });
    expect(await items.count()).toBe(3);
    await expect.poll(() => images_loaded(items.locator('img'))).toBe(true);
    await items.last().scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${RESULTS}gym-admin-equipment.png` });
    expect(errors).toEqual([]);
  });

  it('a post of blanks without a photo cannot be published; one of only a photo is, and shows its photo', async () => {
    const { page, errors } = await open('posts');
    const posted = count_requests(page, 'POST', /\/announcements$/);
    await page.getByText('Nothing posted yet').waitFor();
    const publish = page.getByRole('button', { name: 'Post', exact: true });
    expect(await publish.isDisabled()).toBe(true);

    await page.getByLabel('New post').fill('   \n\n   ');
    expect(await publish.isDisabled()).toBe(true);
    await publish.click({ force: true });
    await page.waitForTimeout(300);
    expect(posted()).toBe(0);

    // Only a photo (the blank text goes too).
    await page.getByLabel('New post').fill('');
    await page.getByLabel('Photo', { exact: true }).setInputFiles(await small_png(page, 120, '#ee5253'));
    await page.getByRole('button', { name: 'Remove photo' }).waitFor();
    expect(await publish.isDisabled()).toBe(false);
    const answered = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/announcements'));
    await publish.click();
    expect((await answered).status()).toBe(201);
    await page
      .locator('[data-sonner-toast][data-type="success"]')
      .filter({ hasText: /^Posted$/ })
      .waitFor();
    await page.getByText('0 likes').waitFor();
    // The composer is empty again: no photo, nothing to publish.
    expect(await page.getByRole('button', { name: 'Remove photo' }).count()).toBe(0);
    expect(await publish.isDisabled()).toBe(true);
    await expect.poll(() => images_loaded(page.locator('main a[target="_blank"] img'))).toBe(true);

    const stored = await call<Post[]>('GET', gym('/announcements'));
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ title: null, body: null });
    expect(stored[0].image).toBeTruthy();
    expect(posted()).toBe(1);
    await page.screenshot({ path: `${RESULTS}gym-admin-post-photo-only.png` });
    expect(errors).toEqual([]);
  });

  it('a refused check-in setting goes back to what the server holds', async () => {
    await owner_gym();
    // The gym has a location when the page opens, so that "Location" can be chosen…
    await call('PUT', gym(''), { name: OWNER.gym, latitude: 36.7525, longitude: 5.0556 });
    const { page, errors } = await open('settings');
    const location = page.getByRole('radio', { name: /^Location/ });
    const disabled = page.getByRole('radio', { name: /^Disabled \(recommended\)/ });
    await disabled.waitFor();
    expect(await disabled.isChecked()).toBe(true);
    expect(await location.isEnabled()).toBe(true);

    // …and loses it before the choice is saved: the server refuses the location mode.
    await call('PUT', gym(''), { name: OWNER.gym, latitude: null, longitude: null });
    let answered = page.waitForResponse((r) => r.request().method() === 'PUT' && r.url().endsWith('/settings/attendance'));
    await location.click();
    expect((await answered).status()).toBe(422);
    await page.locator('[data-sonner-toast][data-type="error"]').first().waitFor();
    await expect.poll(() => disabled.isChecked()).toBe(true);
    expect(await location.isChecked()).toBe(false);
    expect(await location.isEnabled()).toBe(false);
    await page.getByRole('link', { name: 'Set your gym location first →' }).waitFor();
    expect(await page.getByText('Radius (meters)').count()).toBe(0);
    await page.screenshot({ path: `${RESULTS}gym-admin-settings-refused-location.png` });

    // A switch whose save is refused (the answer replaced by a 422 on its way back) is put back on.
    await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached', timeout: 15_000 });
    // The refusal is held back until the switch shows the change.
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/settings/attendance', async (route) => {
      if (route.request().method() !== 'PUT') return route.fallback();
      await held;
      return route.fulfill({
        status: 422,
        contentType: 'application/json',
        headers: { 'Access-Control-Allow-Origin': page_origin, 'Access-Control-Allow-Credentials': 'true', Vary: 'Origin' },
        body: JSON.stringify({ message: 'The settings could not be saved.', code: 'validation_failed', errors: {}, data: null }),
      });
    });
    const card = page.getByRole('switch', { name: 'Accept printed cards' });
    expect(await card.getAttribute('aria-checked')).toBe('true');
    answered = page.waitForResponse((r) => r.request().method() === 'PUT' && r.url().endsWith('/settings/attendance'));
    await card.click();
    await expect.poll(() => card.getAttribute('aria-checked')).toBe('false');
    await page.getByRole('status').filter({ hasText: 'Saving…' }).waitFor();
    release();
    expect((await answered).status()).toBe(422);
    await error_toast(page, 'The settings could not be saved.').waitFor();
    await expect.poll(() => card.getAttribute('aria-checked')).toBe('true');
    expect(await call<AttendanceSettings>('GET', gym('/settings/attendance'))).toMatchObject({ self_checkin_mode: 'disabled', has_location: false, allow_card: true });
    expect(errors).toEqual([]);
  });

  it('adding staff by a phone without an account asks for a name and a password, no error; then the account is made and signs in', async () => {
    const { page, errors } = await open('staff');
    await page.getByTestId('staff-entry').first().waitFor();
    await page.getByRole('button', { name: 'Add staff' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add staff' });
    await dialog.waitFor();
    await dialog.getByLabel('Phone or email').fill('0558 44 55 66');
    expect(await dialog.getByLabel('Role').inputValue()).toBe('receptionist');
    let answered = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/staff'));
    await dialog.getByRole('button', { name: 'Save' }).click();
    const refused = await answered;
    expect(refused.status()).toBe(422);
    expect(((await refused.json()) as { code: string }).code).toBe('staff_account_details_required');
    await dialog.getByText('No account found. Enter a name and a temporary password to create one.').waitFor();
    await page.waitForTimeout(300);
    expect(await page.locator('[data-sonner-toast]').count()).toBe(0);
    await page.screenshot({ path: `${RESULTS}gym-admin-staff-no-account.png` });

    await dialog.getByLabel('Full name').fill('Sofiane Rahmani');
    await dialog.getByLabel('Temporary password').fill('desk-temp-2025');
    answered = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/staff'));
    await dialog.getByRole('button', { name: 'Save' }).click();
    expect((await answered).status()).toBe(201);
    await page.locator('[data-sonner-toast][data-type="success"]').filter({ hasText: 'Staff member added' }).waitFor();
    await dialog.waitFor({ state: 'detached' });
    const row = page.getByTestId('staff-entry').filter({ hasText: 'Sofiane Rahmani' });
    await row.waitFor();
    expect(await row.getByLabel('Role').inputValue()).toBe('receptionist');

    const staff = await call<StaffEntry[]>('GET', gym('/staff'));
    expect(staff.find((entry) => entry.user.name === 'Sofiane Rahmani')).toMatchObject({ role: 'receptionist', user: { phone: '0558445566' } });
    const { token: theirs } = await call<{ token: string }>('POST', '/auth/login', { login: '0558445566', password: 'desk-temp-2025', device_name: 'e2e staff' }, '');
    const managed = await call<{ gym: { id: number }; role: string }[]>('GET', '/me/managed-gyms', undefined, theirs);
    expect(managed.map((entry) => [entry.gym.id, entry.role])).toEqual([[gym_id, 'receptionist']]);
    expect(errors).toEqual([]);
  });

  it('a manager sees the owner and the other managers read-only, and is offered no "Manager" role', async () => {
    await owner_gym();
    for (const [who, role] of [
      [MANAGER, 'manager'],
      [OTHER_MANAGER, 'manager'],
      [TRAINER, 'trainer'],
    ] as const) {
      await call('POST', gym('/staff'), { login: who.phone, role, name: who.name, password: who.password });
    }
    const { page, errors } = await open('staff', MANAGER);
    const entry = (name: string) => page.getByTestId('staff-entry').filter({ hasText: name });
    await entry(TRAINER.name).waitFor();

    // Read-only: a role badge, no role choice and no remove button.
    for (const [name, badge] of [
      [OWNER.name, 'Owner'],
      [MANAGER.name, 'Manager'],
      [OTHER_MANAGER.name, 'Manager'],
    ]) {
      await entry(name).getByText(badge, { exact: true }).waitFor();
      expect(await entry(name).getByRole('combobox').count()).toBe(0);
      expect(await entry(name).getByRole('button').count()).toBe(0);
    }
    // The trainer can be changed, to the roles a manager may give.
    const choice = entry(TRAINER.name).getByLabel('Role');
    expect(await choice.inputValue()).toBe('trainer');
    expect(await choice.locator('option').allTextContents()).toEqual(['Receptionist', 'Trainer']);
    expect(await entry(TRAINER.name).getByRole('button', { name: 'Remove' }).count()).toBe(1);
    await page.screenshot({ path: `${RESULTS}gym-admin-staff-manager.png` });

    await page.getByRole('button', { name: 'Add staff' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add staff' });
    expect(await dialog.getByLabel('Role').locator('option').allTextContents()).toEqual(['Receptionist', 'Trainer']);
    expect(errors).toEqual([]);
  });

  it("after the host's command the user administers the platform: verifies a gym, has no ban button of their own, and a ban turns the user's token away", async () => {
    await owner_gym();
    for (const who of [PLATFORM, OFFENDER]) await call('POST', gym('/staff'), { login: who.phone, role: 'trainer', name: who.name, password: who.password });
    const offender = await call<{ token: string }>('POST', '/auth/login', { login: OFFENDER.phone, password: OFFENDER.password, device_name: 'e2e offender' }, '');
    expect(await call('GET', '/auth/me', undefined, offender.token)).toMatchObject({ name: OFFENDER.name });

    // Not an administrator yet: the administration is refused.
    const before = await open('/admin/gyms', PLATFORM);
    await before.page.getByRole('heading', { name: "You don't have access to this page" }).waitFor();
    expect(await before.page.getByRole('link', { name: 'Users' }).count()).toBe(0);
    await before.page.context().close();

    expect(make_super_admin(api_origin, '0557 33 44 55')).toContain('is now a platform administrator');
    const { page, errors } = await open('/admin/gyms', PLATFORM);
    await page.getByRole('heading', { name: 'Gyms' }).waitFor();
    await page.getByRole('searchbox', { name: 'Search by name, code or city' }).fill(OWNER.gym);
    const gym_row = page.getByRole('row').filter({ hasText: OWNER.gym });
    await gym_row.getByText('To verify', { exact: true }).waitFor();
    // The search leaves the other gyms out.
    await expect.poll(() => page.locator('tbody tr').count()).toBe(1);
    await gym_row.getByRole('button', { name: 'Verify' }).click();
    await gym_row.getByText('Verified', { exact: true }).waitFor();
    await gym_row.getByRole('button', { name: 'Remove verification' }).waitFor();
    const managed = await call<{ gym: { id: number; is_verified: boolean } }[]>('GET', '/me/managed-gyms');
    expect(managed.find((entry) => entry.gym.id === gym_id)?.gym.is_verified).toBe(true);
    await page.screenshot({ path: `${RESULTS}gym-admin-admin-gyms.png` });

    await page.getByRole('link', { name: 'Users' }).click();
    await page.getByRole('heading', { name: 'Users' }).waitFor();
    const search = page.getByRole('searchbox', { name: 'Search by name, phone or email' });
    await search.fill('0557 33 44');
    const own_row = page.getByRole('row').filter({ hasText: PLATFORM.name });
    const offender_row = page.getByRole('row').filter({ hasText: OFFENDER.name });
    await own_row.getByText('Super admin', { exact: true }).waitFor();
    await offender_row.waitFor();
    // The phone as typed finds the two accounts of this test and no other.
    await expect.poll(() => page.locator('tbody tr').count()).toBe(2);
    expect(await own_row.getByRole('button').count()).toBe(0);
    await page.screenshot({ path: `${RESULTS}gym-admin-admin-users.png` });

    const banned = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/toggle-ban'));
    await offender_row.getByRole('button', { name: 'Ban' }).click();
    expect((await banned).status()).toBe(200);
    await offender_row.getByText('Banned', { exact: true }).waitFor();
    await offender_row.getByRole('button', { name: 'Unban' }).waitFor();
    await expect(call('GET', '/auth/me', undefined, offender.token)).rejects.toThrow(/answered 401/);
    // Only that user is turned away: another account's token still answers.
    expect(await call('GET', '/auth/me')).toMatchObject({ name: OWNER.name });
    await page.screenshot({ path: `${RESULTS}gym-admin-admin-users-banned.png` });
    expect(errors).toEqual([]);
  });
});
