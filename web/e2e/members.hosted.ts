import type { Locator, Page } from 'playwright-core';
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { expect_accessible, expect_focus_rings } from './axe';
import { browser_for_file, RESULTS, watch_errors } from './browser';

const { page_origin, api_origin } = inject('hosted');
const browser = browser_for_file();

/** This file's own owner and gym, so that its members meet no other test's. */
const OWNER = { name: 'Yacine Mansouri', phone: '0770998877', password: 'atlas-club-2025', gym: 'Atlas Club Tlemcen', wilaya: 'Tlemcen' };
const MEMBER = { name: 'Nadia Cherif', phone: '0661 44 55 66' };

const FR = { login: 'Téléphone ou e-mail', password: 'Mot de passe', submit: 'Se connecter' };
const AR = { login: 'الهاتف أو البريد الإلكتروني', password: 'كلمة المرور', submit: 'تسجيل الدخول' };

let gym_id = 0;
let token = '';
/** The list's page size, as the server answers it. */
let per_page = 0;
/** With the member added in the browser, one more than a page: page 2 holds two. */
let seeded = 0;
const seeded_name = (i: number) => `Adhérent ${String(i).padStart(2, '0')}`;

type MemberRow = {
  id: string;
  full_name: string;
  balance_due: number;
  current_membership: { plan: { name: string } | null; price: number; amount_paid: number; days_remaining: number } | null;
};

async function call<T>(method: string, path: string, body?: unknown): Promise<{ status: number; body: T }> {
  const answer = await fetch(`${api_origin}/api/v1${path}`, {
    method,
    headers: { Accept: 'application/json', 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: answer.status, body: (await answer.json()) as T };
}

/** The gym's members as the server lists them for this query. */
type Meta = { total: number; last_page: number; per_page: number };

async function members(query = ''): Promise<{ data: MemberRow[]; meta: Meta }> {
  const { status, body } = await call<{ data: MemberRow[]; meta: Meta }>('GET', `/gyms/${gym_id}/members${query}`);
  expect(status).toBe(200);
  return body;
}

beforeAll(async () => {
  const registered = await call<{ data: { gym: { id: number } } }>('POST', '/auth/register-gym', {
    name: OWNER.name,
    phone: OWNER.phone,
    password: OWNER.password,
    password_confirmation: OWNER.password,
    locale: 'fr',
    gym: { name: OWNER.gym, wilaya: OWNER.wilaya },
  });
  expect(registered.status).toBe(201);
  gym_id = registered.body.data.gym.id;
  const signed_in = await call<{ data: { token: string } }>('POST', '/auth/login', { login: OWNER.phone, password: OWNER.password, device_name: 'e2e seed' });
  expect(signed_in.status).toBe(200);
  token = signed_in.body.data.token;
  per_page = (await members()).meta.per_page;
  seeded = per_page + 1;
});

async function sign_in(page: Page, labels: typeof FR) {
  await page.goto('/login');
  await page.getByLabel(labels.login).fill(OWNER.phone);
  await page.getByLabel(labels.password, { exact: true }).fill(OWNER.password);
  await page.getByRole('button', { name: labels.submit }).click();
  await page.waitForURL(`**/g/${gym_id}`);
}

/**
 * Closes the toasts that are shown, with their close buttons, and waits
 * until they are gone and no animation runs: the page's own checks then
 * measure the page. The toasts get their own check below.
 */
async function close_toasts(page: Page) {
  for (const button of await page.locator('[data-sonner-toast] button[data-close-button]').all()) await button.click().catch(() => undefined);
  await page.waitForFunction(
    () => !document.querySelector('[data-sonner-toast]') && document.getAnimations().every((animation) => animation.playState !== 'running'),
    undefined,
    { timeout: 5_000 },
  );
}

/** axe and the keyboard focus rings of what is shown now; a screenshot into the results. */
async function check(page: Page, name: string) {
  await close_toasts(page);
  await expect_accessible(page, name);
  await expect_focus_rings(page, name);
  await page.screenshot({ path: `${RESULTS}members-hosted-${name}.png` });
}

/** The body rows of the members table. */
const rows = (page: Page) => page.locator('main table tbody tr');

/** Waits until the table shows exactly these names (in any order). */
async function expect_names(page: Page, names: string[]) {
  await expect.poll(async () => (await rows(page).locator('td a').allTextContents()).sort(), { timeout: 5_000 }).toEqual([...names].sort());
}

async function dialog(page: Page, title: string | RegExp): Promise<Locator> {
  const shown = page.getByRole('dialog', { name: title });
  await shown.waitFor();
  return shown;
}

describe('members and plans against the hosted gym server', () => {
  it('in French: a plan, a member sold it with a debt, search and filter, two pages, bulk delete to the bin and restore', async () => {
    const context = await browser.new_context({ baseURL: page_origin, viewport: { width: 1366, height: 900 }, locale: 'fr-FR' });
    const page = await context.newPage();
    const errors = watch_errors(page);
    await sign_in(page, FR);

    // Plans: a new plan of 3000 for 30 days shows as a card.
    await page.getByTestId('sidebar').getByRole('link', { name: 'Formules' }).click();
    await page.getByRole('heading', { level: 1, name: 'Formules' }).waitFor();
    await page.getByText("Aucune formule pour l'instant").waitFor();
    await check(page, 'fr-1-plans');
    await page.getByRole('button', { name: 'Nouvelle formule' }).click();
    const plan_dialog = await dialog(page, 'Nouvelle formule');
    await check(page, 'fr-2-plan-dialog');
    await plan_dialog.getByLabel('Nom', { exact: true }).fill('Mensuel');
    await plan_dialog.getByLabel('Prix', { exact: true }).fill('3000');
    expect(await plan_dialog.getByLabel('Durée (jours)').inputValue()).toBe('30');
    await plan_dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await plan_dialog.waitFor({ state: 'detached' });
    const card = page.getByRole('article', { name: 'Mensuel' });
    await card.waitFor();
    expect(await card.textContent()).toMatch(/3\s?000/);
    expect(await card.textContent()).toContain('30 jours');
    await page.screenshot({ path: `${RESULTS}members-hosted-fr-3-plan-card.png` });

    // Members: add one with "Sell a membership now", the plan, paid 2000.
    await page.getByTestId('sidebar').getByRole('link', { name: 'Adhérents' }).click();
    await page.getByRole('heading', { level: 1, name: 'Adhérents' }).waitFor();
    await page.getByText('Aucun adhérent trouvé').waitFor();
    await check(page, 'fr-4-members-empty');
    await page.getByRole('button', { name: 'Nouvel adhérent' }).click();
    const add = await dialog(page, 'Nouvel adhérent');
    expect(await add.getByLabel('Vendre un abonnement maintenant').isChecked()).toBe(true);
    const plan_choice = add.getByLabel('Formule', { exact: true });
    await expect.poll(() => plan_choice.locator('option:checked').textContent()).toMatch(/^Mensuel — /);
    await check(page, 'fr-5-add-dialog');
    await add.getByLabel('Nom complet').fill(MEMBER.name);
    await add.getByLabel('Téléphone').fill(MEMBER.phone);
    const paid = add.getByLabel(/^Payé maintenant/);
    expect(await paid.inputValue()).toBe('3000');
    await paid.fill('2000');
    await add.getByText(/1\s?000.*seront ajoutés comme dette/).waitFor();
    await page.screenshot({ path: `${RESULTS}members-hosted-fr-6-add-filled.png` });
    const created = page.waitForResponse((r) => r.url().endsWith(`/gyms/${gym_id}/members`) && r.request().method() === 'POST');
    await add.getByRole('button', { name: 'Enregistrer' }).click();
    expect((await created).status()).toBe(201);
    await page.getByText('Adhérent n° 1 inscrit').waitFor();

    const [nadia] = (await members()).data;
    expect(nadia.full_name).toBe(MEMBER.name);
    expect(nadia.balance_due).toBe(1000);
    expect(nadia.current_membership).toMatchObject({ plan: { name: 'Mensuel' }, price: 3000, amount_paid: 2000 });

    // Others through the API, each without a membership.
    for (let i = 1; i <= seeded; i++) {
      const added = await call('POST', `/gyms/${gym_id}/members`, { full_name: seeded_name(i), membership: null });
      expect(added.status).toBe(201);
    }

    await page.goto(`/g/${gym_id}/members`);
    await page.getByRole('heading', { level: 1, name: 'Adhérents' }).waitFor();
    await expect.poll(() => rows(page).count()).toBe(per_page);
    await page.getByText('1 / 2').waitFor();
    await check(page, 'fr-6b-members-page-1');

    // Search by name, then the "Owes money" filter alone.
    const search = page.getByRole('searchbox', { name: 'Rechercher par nom, numéro, téléphone ou carte' });
    await search.fill('nadia');
    await expect_names(page, [MEMBER.name]);
    const row = rows(page).first();
    expect(await row.textContent()).toContain('Mensuel');
    expect(await row.textContent()).toMatch(/Doit 1\s?000/);
    await page.screenshot({ path: `${RESULTS}members-hosted-fr-7-search.png` });
    await search.fill('');
    await expect.poll(() => rows(page).count()).toBe(per_page);
    await page.getByLabel('Dettes').selectOption({ label: "Doit de l'argent" });
    await expect_names(page, [MEMBER.name]);
    await page.screenshot({ path: `${RESULTS}members-hosted-fr-8-owing.png` });
    await page.getByLabel('Dettes').selectOption({ label: 'Tous les soldes' });
    await expect.poll(() => rows(page).count()).toBe(per_page);

    // Two on page 1 (the newest first), one on page 2: the selection keeps all three.
    const picked = [seeded_name(seeded), seeded_name(seeded - 1), seeded_name(1)];
    await page.getByRole('checkbox', { name: picked[0] }).check();
    await page.getByRole('checkbox', { name: picked[1] }).check();
    await page.getByText('2 adhérents sélectionnés').waitFor();
    await page.getByRole('button', { name: /^2 \// }).click();
    await page.getByText('2 / 2').waitFor();
    await expect_names(page, [picked[2], MEMBER.name]);
    await page.getByRole('checkbox', { name: picked[2] }).check();
    await page.getByText('3 adhérents sélectionnés').waitFor();
    await page.screenshot({ path: `${RESULTS}members-hosted-fr-9-selected.png` });
    await page.getByRole('button', { name: 'Supprimer 3 adhérents' }).click();
    const bulk = await dialog(page, 'Supprimer 3 adhérents ?');
    expect(await bulk.getByRole('listitem').allTextContents()).toEqual(picked);
    await check(page, 'fr-10-bulk-dialog');
    await bulk.getByRole('button', { name: 'Supprimer 3 adhérents' }).click();
    await page.getByText('3 adhérents placés dans la corbeille').waitFor();
    await bulk.waitFor({ state: 'detached' });
    expect((await members()).meta.total).toBe(seeded + 1 - 3);

    // The bin holds them; restoring the whole bin brings them back.
    await page.getByRole('link', { name: 'Corbeille (3)' }).click();
    await page.getByRole('heading', { level: 1, name: 'Corbeille' }).waitFor();
    await expect.poll(() => page.locator('main table tbody tr').count()).toBe(3);
    await page.getByText('Supprimé définitivement dans 7 jours').first().waitFor();
    await check(page, 'fr-11-bin');
    await page.getByRole('checkbox', { name: 'Sélectionner toute la corbeille' }).check();
    await page.getByRole('button', { name: 'Restaurer 3 adhérents' }).click();
    await page.getByText('3 adhérents restaurés').waitFor();
    await page.getByText('La corbeille est vide').waitFor();
    await page.screenshot({ path: `${RESULTS}members-hosted-fr-12-bin-restored.png` });
    expect((await members()).meta.total).toBe(seeded + 1);

    await page.getByRole('link', { name: 'Adhérents' }).first().click();
    await page.getByRole('heading', { level: 1, name: 'Adhérents' }).waitFor();
    await page.getByRole('link', { name: 'Corbeille', exact: true }).waitFor();
    await expect.poll(() => rows(page).count()).toBe(per_page);
    await expect.poll(async () => rows(page).locator('td a').allTextContents()).toEqual(expect.arrayContaining(picked.slice(0, 2)));
    await page.screenshot({ path: `${RESULTS}members-hosted-fr-13-back.png` });
    expect(errors).toEqual([]);
  });

  it('the toast that confirms a save meets the contrast of the page', async () => {
    const context = await browser.new_context({ baseURL: page_origin, viewport: { width: 1366, height: 900 }, locale: 'fr-FR' });
    const page = await context.newPage();
    await sign_in(page, FR);
    await page.goto(`/g/${gym_id}/plans`);
    await page.getByRole('article', { name: 'Mensuel' }).getByRole('button', { name: 'Modifier' }).click();
    const plan_dialog = await dialog(page, 'Modifier la formule');
    await plan_dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await page.locator('[data-sonner-toast]').getByText('Enregistré').waitFor();
    await page.waitForFunction(
      () =>
        [...document.querySelectorAll('[data-sonner-toast]')].every((toast) => toast.getAttribute('data-mounted') === 'true') &&
        document.getAnimations().every((animation) => animation.playState !== 'running'),
    );
    await page.screenshot({ path: `${RESULTS}members-hosted-fr-toast.png` });
    await expect_accessible(page, 'a success toast', { only: ['color-contrast'] });
  });

  it('in Arabic: the members list and the add dialog, right to left', async () => {
    const context = await browser.new_context({ baseURL: page_origin, viewport: { width: 1366, height: 900 }, locale: 'ar-DZ' });
    const page = await context.newPage();
    await sign_in(page, AR);
    await page.goto(`/g/${gym_id}/members`);
    await expect.poll(() => rows(page).count()).toBe(per_page);
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual(['ar', 'rtl']);
    // The table starts on the right: its first column (the selection) is right of the name.
    const [tick, name] = [(await rows(page).first().locator('td').first().boundingBox())!, (await rows(page).first().locator('td').nth(1).boundingBox())!];
    expect(tick.x).toBeGreaterThan(name.x);
    await check(page, 'ar-1-members');
    await page
      .locator('main')
      .getByRole('button')
      .filter({ has: page.locator('svg.lucide-plus') })
      .click();
    const add = page.getByRole('dialog');
    await add.waitFor();
    expect(await add.evaluate((element) => getComputedStyle(element).direction)).toBe('rtl');
    await check(page, 'ar-2-add-dialog');
  });
});
