import type { BrowserContext, Locator, Page } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { browser_for_file, RESULTS, watch_errors } from './browser';
import { hosted_api } from './hosted-api';

const { page_origin, api_origin } = inject('hosted');
// A fake camera: with the camera permission given it films a test pattern,
// without it the page meets a refusal, as when the user says no.
const browser = browser_for_file(['--use-fake-device-for-media-stream']);

/** This file's own owner and gym, so that its members meet no other test's. */
const OWNER = { name: 'Samir Boudiaf', phone: '0550667788', password: 'titan-gym-2025', gym: 'Titan Gym Annaba', wilaya: 'Annaba' };
const FR = { login: 'Téléphone ou e-mail', password: 'Mot de passe', submit: 'Se connecter' };

let gym_id = 0;
let token = '';
/** The owner's browser session, made once for the whole file. */
let session: Awaited<ReturnType<BrowserContext['storageState']>> | null = null;

type Member = { id: string; full_name: string; photo: string | null; checkin_code: string | null };
type Detail = { member: Member; memberships: { id: string; end_date: string }[] };
type DropInDay = { summary: { total: number; count: number } };

const hosted = hosted_api(api_origin);
const call = <T>(method: string, path: string, body?: unknown) => hosted.call<T>(method, path, body, token);

const gym = (path: string) => `/gyms/${gym_id}${path}`;
const add_member = (body: Record<string, unknown>) => call<Member>('POST', gym('/members'), { membership: null, ...body });

/** The owner's gym, made on first use; later calls reuse it. */
async function owner_gym(): Promise<void> {
  if (gym_id) return;
  ({ gym_id, token } = await hosted.owner_gym(OWNER, 'fr'));
}

/**
 * A French page signed in as the owner. The first call signs in through the
 * page; later ones start from the same browser session.
 */
async function owner_page(options: { camera?: boolean } = {}): Promise<{ page: Page; requests: { method: string; path: string }[] }> {
  await owner_gym();
  const context = await browser.new_context({
    baseURL: page_origin,
    viewport: { width: 1366, height: 900 },
    locale: 'fr-FR',
    ...(session ? { storageState: session } : {}),
  });
  if (options.camera) await context.grantPermissions(['camera'], { origin: page_origin });
  const page = await context.newPage();
  // A step that does not happen fails with its own message, well inside the test's time.
  page.setDefaultTimeout(15_000);
  if (!session) {
    await page.goto('/login');
    await page.getByLabel(FR.login).fill(OWNER.phone);
    await page.getByLabel(FR.password, { exact: true }).fill(OWNER.password);
    await page.getByRole('button', { name: FR.submit }).click();
    await page.waitForURL(`**/g/${gym_id}`);
    session = await context.storageState();
  }
  // What the page asks of the gym server, in order.
  const requests: { method: string; path: string }[] = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin === api_origin) requests.push({ method: request.method(), path: url.pathname.replace(/^\/api\/v1/, '') });
  });
  return { page, requests };
}

async function open_member(page: Page, member: Member) {
  await page.goto(`/g/${gym_id}/members/${member.id}`);
  await page.getByRole('heading', { level: 1, name: member.full_name }).waitFor();
}

async function dialog(page: Page, title: string): Promise<Locator> {
  const shown = page.getByRole('dialog', { name: title });
  await shown.waitFor();
  return shown;
}

/** The text tied to a control as its description (its error, else its hint), and whether it is marked invalid. */
function note_of(control: Locator): Promise<{ note: string; invalid: boolean }> {
  return control.evaluate((element) => {
    const ids = (element.getAttribute('aria-describedby') ?? '').split(/\s+/).filter(Boolean);
    const note = ids.map((id) => document.getElementById(id)?.textContent ?? '').join(' ');
    return { note, invalid: element.getAttribute('aria-invalid') === 'true' };
  });
}

/** Waits for the toasts to go, so that a check measures the page alone. */
async function without_toasts(page: Page) {
  for (const button of await page.locator('[data-sonner-toast] button[data-close-button]').all()) await button.click().catch(() => undefined);
  await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached', timeout: 10_000 });
}

/** The photo shown in the page's header: its address and drawn size (0 until it loads), or null while the initials show. */
function header_photo(page: Page) {
  return page.evaluate(() => {
    const img = document.querySelector<HTMLImageElement>('main figure button img');
    return img ? { src: img.src, width: img.naturalWidth, height: img.naturalHeight } : null;
  });
}

/** A small JPEG (a red square of `side` pixels), drawn by the browser. */
async function small_jpeg(page: Page, side: number): Promise<Buffer> {
  const data_url = await page.evaluate((size) => {
    const canvas = document.createElement('canvas');
    canvas.width = size;
    canvas.height = size;
    const context = canvas.getContext('2d')!;
    context.fillStyle = '#c0392b';
    context.fillRect(0, 0, size, size);
    return canvas.toDataURL('image/jpeg', 0.9);
  }, side);
  return Buffer.from(data_url.split(',')[1], 'base64');
}

describe("one member's page against the hosted gym server", () => {
  it('the debts card shows open, partly paid and settled debts, and the payment dialog sends nothing above the balance', async () => {
    await owner_gym();
    const member = await add_member({ full_name: 'Sofiane Belkacem' });
    const debts = gym(`/members/${member.id}/debts`);
    // Paid oldest first: the shake is paid off, then 500 goes on the gloves, then the towel is added.
    await call('POST', debts, { amount: 1000, description: 'Shake protéiné' });
    await call('POST', `${debts}/pay`, { amount: 1000, payment_method: 'cash' });
    await call('POST', debts, { amount: 2000, description: 'Gants de boxe' });
    await call('POST', `${debts}/pay`, { amount: 500, payment_method: 'cash' });
    await call('POST', debts, { amount: 800, description: 'Serviette' });

    const { page, requests } = await owner_page();
    const errors = watch_errors(page);
    await open_member(page, member);
    const heading = page.getByRole('heading', { level: 3, name: 'Dettes', exact: true });
    const card = page
      .locator('main div')
      .filter({ has: heading })
      .filter({ has: page.locator('li') })
      .last();
    const row = (text: string) => card.locator('li').filter({ hasText: text });
    await row('Serviette').waitFor();

    expect(await card.textContent()).toMatch(/Doit\s*2\s?300 DA/);
    // Open with nothing paid: the remaining amount and the only delete button.
    expect(await row('Serviette').textContent()).toMatch(/800 DA$/);
    expect(await row('Serviette').textContent()).not.toContain('payés sur');
    // Partly paid: what was paid of the whole, the rest owed, not deletable.
    expect(await row('Gants de boxe').textContent()).toMatch(/500 DA payés sur 2\s?000 DA.*1\s?500 DA$/);
    // Settled: "Paid" in place of an amount.
    expect(await row('Shake protéiné').textContent()).toMatch(/Payée$/);
    expect(await card.getByRole('button', { name: 'Supprimer', exact: true }).count()).toBe(1);
    expect(await row('Serviette').getByRole('button', { name: 'Supprimer', exact: true }).count()).toBe(1);
    await expect_accessible(page, 'member page with debts');
    await card.screenshot({ path: `${RESULTS}member-page-debts.png` });

    // Prefilled with the whole balance; one more dinar than owed is refused under the field.
    await card.getByRole('button', { name: 'Encaisser un paiement' }).click();
    const pay = await dialog(page, 'Encaisser un paiement');
    const amount = pay.getByLabel('Montant (DA)');
    expect(await amount.inputValue()).toBe('2300');
    await amount.fill('2301');
    await pay.getByText("Le paiement dépasse ce que doit l'adhérent.").waitFor();
    expect(await note_of(amount)).toEqual({ note: expect.stringMatching(/dépasse ce que doit/), invalid: true });
    expect(await pay.getByRole('button', { name: 'Enregistrer' }).isDisabled()).toBe(true);
    await amount.press('Enter');
    await expect_accessible(page, 'payment dialog with an amount above the balance');
    await page.screenshot({ path: `${RESULTS}member-page-pay-above-balance.png` });

    // A payment within the balance then goes out, and is the only one sent.
    await amount.fill('300');
    await pay.getByRole('button', { name: 'Enregistrer' }).click();
    await page.getByText('Paiement enregistré').waitFor();
    await pay.waitFor({ state: 'detached' });
    expect(requests.filter((r) => r.method === 'POST' && r.path.endsWith('/debts/pay'))).toHaveLength(1);
    await expect.poll(async () => card.textContent()).toMatch(/Doit\s*2\s?000 DA/);
    expect((await call<{ balance_due: number }>('GET', debts)).balance_due).toBe(2000);
    expect(errors).toEqual([]);
  });

  it('a member edit refused on a taken check-in code sends no membership change and shows the error under the code', async () => {
    await owner_gym();
    await add_member({ full_name: 'Rania Kaci', checkin_code: '4321' });
    const member = await add_member({
      full_name: 'Walid Ferhat',
      membership: { duration_days: 30, price: 3000, amount_paid: 3000, payment_method: 'cash' },
    });
    const [before] = (await call<Detail>('GET', gym(`/members/${member.id}`))).memberships;

    const { page, requests } = await owner_page();
    const errors = watch_errors(page);
    await open_member(page, member);
    await page.getByRole('button', { name: "Modifier l'adhérent" }).click();
    const edit = await dialog(page, "Modifier l'adhérent");
    const code = edit.getByRole('region', { name: 'Informations personnelles' }).getByLabel("Code d'entrée");
    await code.fill('4321');
    await edit.getByRole('region', { name: 'Abonnement' }).getByRole('button', { name: '+7 jours' }).click();
    await edit.getByRole('button', { name: 'Enregistrer' }).click();

    await edit.getByText('Un autre membre a déjà ce code.').waitFor();
    expect(await note_of(code)).toEqual({ note: 'Un autre membre a déjà ce code.', invalid: true });
    const puts = () => requests.filter((r) => r.method === 'PUT').map((r) => r.path);
    expect(puts()).toEqual([gym(`/members/${member.id}`)]);
    expect((await call<Detail>('GET', gym(`/members/${member.id}`))).memberships[0].end_date).toBe(before.end_date);
    await expect_accessible(page, 'edit dialog with a field error');
    await code.scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${RESULTS}member-page-edit-code-taken.png` });

    // With a free code both parts are saved, the member first.
    await code.fill('4322');
    await edit.getByRole('button', { name: 'Enregistrer' }).click();
    await page.getByText('Modifications enregistrées').waitFor();
    await edit.waitFor({ state: 'detached' });
    expect(puts()).toEqual([gym(`/members/${member.id}`), gym(`/members/${member.id}`), gym(`/members/${member.id}/memberships/${before.id}`)]);
    const after = await call<Detail>('GET', gym(`/members/${member.id}`));
    expect(after.member.checkin_code).toBe('4322');
    expect(after.memberships[0].end_date).not.toBe(before.end_date);
    expect(errors).toEqual([]);
  });

  it('with the camera refused, the photo dialog says so and a picked file is still saved', async () => {
    await owner_gym();
    const member = await add_member({ full_name: 'Lina Saadi' });
    const { page, requests } = await owner_page();
    await open_member(page, member);
    await page.getByRole('button', { name: 'Changer la photo' }).click();
    const photo = await dialog(page, 'Changer la photo');
    await photo.getByRole('alert').getByText('Caméra indisponible').waitFor();
    await photo.getByText("L'accès à la caméra a été refusé.", { exact: false }).waitFor();
    expect(await photo.getByRole('button', { name: 'Prendre la photo' }).isDisabled()).toBe(true);
    await expect_accessible(page, 'photo dialog, camera refused');
    await page.screenshot({ path: `${RESULTS}member-page-photo-camera-refused.png` });

    await photo.locator('input[type="file"]').setInputFiles({ name: 'lina.jpg', mimeType: 'image/jpeg', buffer: await small_jpeg(page, 240) });
    await page.getByText('Photo mise à jour').waitFor();
    await photo.waitFor({ state: 'detached' });
    expect(requests.filter((r) => r.method === 'POST' && r.path === gym(`/members/${member.id}/update`))).toHaveLength(1);
    const saved = (await call<Detail>('GET', gym(`/members/${member.id}`))).member.photo;
    expect(saved).toMatch(/\/storage\/members\/[^/]+$/);
    // The header shows the stored file, drawn at the picked file's size.
    await expect.poll(() => header_photo(page), { timeout: 10_000 }).toEqual({ src: saved, width: 240, height: 240 });
    await without_toasts(page);
    await page.screenshot({ path: `${RESULTS}member-page-photo-uploaded.png` });
  });

  it('with a camera, "Take photo" then "Use this photo" saves the centred square of the frame', async () => {
    await owner_gym();
    const member = await add_member({ full_name: 'Yanis Hamidi' });
    const { page } = await owner_page({ camera: true });
    const errors = watch_errors(page);
    await open_member(page, member);
    await page.getByRole('button', { name: 'Changer la photo' }).click();
    const photo = await dialog(page, 'Changer la photo');
    const take = photo.getByRole('button', { name: 'Prendre la photo' });
    await expect.poll(() => take.isEnabled(), { timeout: 10_000 }).toBe(true);
    expect(await photo.getByRole('alert').count()).toBe(0);
    // The preview plays the camera's frames.
    await photo
      .locator('video')
      .evaluate((video: HTMLVideoElement) =>
        video.currentTime > 0 ? undefined : new Promise((resolve) => video.addEventListener('timeupdate', resolve, { once: true })),
      );
    await page.screenshot({ path: `${RESULTS}member-page-photo-camera.png` });
    await take.click();
    await photo.getByRole('button', { name: 'Reprendre' }).waitFor();
    await photo.getByRole('button', { name: 'Utiliser cette photo' }).click();
    await page.getByText('Photo mise à jour').waitFor();
    await photo.waitFor({ state: 'detached' });

    const saved = (await call<Detail>('GET', gym(`/members/${member.id}`))).member.photo;
    expect(saved).toMatch(/\/storage\/members\/[^/]+$/);
    // The fake camera films 1280 × 720: the capture is its 720 px square.
    await expect.poll(() => header_photo(page), { timeout: 10_000 }).toEqual({ src: saved, width: 720, height: 720 });
    await without_toasts(page);
    await page.screenshot({ path: `${RESULTS}member-page-photo-taken.png` });
    expect(errors).toEqual([]);
  });

  it('a canceled single session keeps its line with the "Canceled" badge and no cancel button', async () => {
    await owner_gym();
    const shower = await call<{ id: string }>('POST', gym('/drop-in-types'), { name: 'Avec douche', price: 500 });
    const plain = await call<{ id: string }>('POST', gym('/drop-in-types'), { name: 'Sans douche', price: 300 });
    await call('POST', gym('/drop-ins'), { gym_drop_in_type_id: String(shower.id), name: 'Karim Ziani', phone: '0770 11 22 33' });
    await call('POST', gym('/drop-ins'), { gym_drop_in_type_id: String(plain.id) });

    const { page } = await owner_page();
    const errors = watch_errors(page);
    await page.goto(`/g/${gym_id}/drop-ins`);
    await page.getByRole('heading', { level: 1, name: "Séances à l'unité" }).waitFor();
    const row = (name: string) => page.locator('main table tbody tr').filter({ hasText: name });
    const cancel = (name: string) => row(name).getByRole('button', { name: 'Annuler cette séance' });
    await row('Karim Ziani').waitFor();
    expect(await cancel('Invité').count()).toBe(1);

    await cancel('Karim Ziani').click();
    const confirm = await dialog(page, 'Annuler cette séance');
    expect(await confirm.textContent()).toMatch(/Annuler cette séance de 500 DA \?/);
    await confirm.getByRole('button', { name: 'Annuler cette séance' }).click();
    await page.getByText('Séance annulée').waitFor();

    const badge = row('Karim Ziani').getByText('Annulée', { exact: true });
    await badge.waitFor();
    expect(await badge.getAttribute('title')).toBe(`Annulée par ${OWNER.name}`);
    expect(await cancel('Karim Ziani').count()).toBe(0);
    // The other session is untouched; the day's figures leave the canceled one out.
    expect(await cancel('Invité').count()).toBe(1);
    expect(await row('Invité').getByText('Annulée', { exact: true }).count()).toBe(0);
    expect(await page.locator('main table tbody tr').count()).toBe(2);
    const day = await call<DropInDay>('GET', gym('/drop-ins'));
    expect(day.summary).toEqual({ total: 300, count: 1 });
    await expect.poll(async () => page.locator('main').textContent()).toMatch(/Encaissé ce jour\s*300 DA/);
    await without_toasts(page);
    await expect_accessible(page, 'single sessions with a canceled one');
    await page.screenshot({ path: `${RESULTS}member-page-drop-in-canceled.png` });
    expect(errors).toEqual([]);
  });
});
