import type { BrowserContext, Locator, Page } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { browser_for_file, RESULTS, watch_errors } from './browser';

const { page_origin, api_origin, gym_id, owner: OWNER } = inject('hosted');
const browser = browser_for_file();
let context: BrowserContext;

type Sent = { method: string; path: string; headers: Record<string, string> };

/** A fresh browser profile on the page's origin, and the requests it sends to the gym server. */
async function open_page(locale: string): Promise<{ page: Page; sent: Sent[] }> {
  context = await browser.new_context({ baseURL: page_origin, viewport: { width: 1280, height: 820 }, locale });
  const page = await context.newPage();
  const sent: Sent[] = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin !== api_origin || request.method() === 'OPTIONS') return;
    sent.push({ method: request.method(), path: url.pathname, headers: request.headers() });
  });
  return { page, sent };
}

async function sign_in(page: Page, labels: { login: string; password: string; submit: string }, login: string, password: string) {
  await page.getByLabel(labels.login).fill(login);
  await page.getByLabel(labels.password, { exact: true }).fill(password);
  await page.getByRole('button', { name: labels.submit }).click();
}

async function note_of(field: Locator): Promise<string | null> {
  const id = await field.getAttribute('aria-describedby');
  return id ? field.page().locator(`[id="${id}"]`).textContent() : null;
}

const FR = { login: 'Téléphone ou e-mail', password: 'Mot de passe', submit: 'Se connecter' };
const AR = { login: 'الهاتف أو البريد الإلكتروني', password: 'كلمة المرور', submit: 'تسجيل الدخول' };

describe('in a browser against the hosted gym server', () => {
  it('signs in with a cookie session, stays signed in across a reload and signs out', async () => {
    const { page, sent } = await open_page('fr-FR');
    const errors = watch_errors(page);

    await page.goto('/');
    await page.waitForURL('**/login');
    await page.getByRole('heading', { name: 'Bon retour parmi nous' }).waitFor();
    await expect_accessible(page);
    await sign_in(page, FR, '0555 12 34 56', OWNER.password);

    await page.waitForURL(`**/g/${gym_id}`);
    const sidebar = page.getByTestId('sidebar');
    await sidebar.getByText(OWNER.gym).waitFor();
    expect(await page.getByText('En attente de vérification').isVisible()).toBe(true);
    await expect_accessible(page);
    await page.screenshot({ path: `${RESULTS}hosted-layout-fr.png` });

    const paths = sent.map((r) => `${r.method} ${r.path}`);
    const csrf = paths.indexOf('GET /sanctum/csrf-cookie');
    const session = paths.indexOf('POST /api/v1/auth/session');
    expect(csrf).toBeGreaterThanOrEqual(0);
    expect(session).toBeGreaterThan(csrf);
    expect(paths.slice(session)).toEqual(expect.arrayContaining(['GET /api/v1/auth/me', 'GET /api/v1/me/managed-gyms']));
    const cookies = Object.fromEntries((await context.cookies(api_origin)).map((c) => [c.name, c]));
    expect(cookies['tarvo_session']?.httpOnly).toBe(true);
    expect(decodeURIComponent(sent[session].headers['x-xsrf-token'] ?? '')).not.toBe('');
    expect(sent.every((r) => !r.headers['authorization'] && !r.headers['x-corvel-desktop'])).toBe(true);

    await page.reload();
    await sidebar.getByText(OWNER.gym).waitFor();
    await expect_accessible(page);
    expect(new URL(page.url()).pathname).toBe(`/g/${gym_id}`);

    await page.getByTestId('user-menu').click();
    await page.getByRole('menuitem', { name: 'Se déconnecter' }).click();
    await page.waitForURL('**/login');
    expect(sent.some((r) => r.method === 'POST' && r.path === '/api/v1/auth/logout' && r.headers['x-xsrf-token'])).toBe(true);
    await page.goto(`/g/${gym_id}`);
    await page.waitForURL('**/login');
    expect(errors).toEqual([]);
  });

  it('in Arabic shows the server’s refusal above the form, then lays the gym out right to left', async () => {
    const { page } = await open_page('ar-DZ');
    await page.goto('/login');
    await page.getByRole('heading', { name: 'مرحبًا بعودتك' }).waitFor();
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual(['ar', 'rtl']);
    await expect_accessible(page);

    const refusal = page.waitForResponse((r) => r.url().endsWith('/api/v1/auth/session') && r.request().method() === 'POST');
    await sign_in(page, AR, OWNER.phone, 'not the password');
    const body = (await (await refusal).json()) as { message?: string; errors?: { login?: string[] } };
    const message = body.errors?.login?.[0] ?? body.message;
    expect(message).toBeTruthy();
    const alert = page.getByRole('alert');
    expect(await alert.textContent()).toBe(message);
    // The server's text is set in its own direction inside the right-to-left page.
    const own_direction = /[\u0600-\u06ff]/.test(message!) ? 'rtl' : 'ltr';
    expect(await alert.locator('bdi').evaluate((element) => getComputedStyle(element).direction)).toBe(own_direction);
    await expect_accessible(page);

    await sign_in(page, AR, OWNER.phone, OWNER.password);
    await page.waitForURL(`**/g/${gym_id}`);
    const sidebar = page.getByTestId('sidebar');
    await sidebar.getByText('نظرة عامة').waitFor();
    await expect_accessible(page);
    const side = (await sidebar.boundingBox())!;
    const main = (await page.locator('main').boundingBox())!;
    expect(side.x).toBeGreaterThan(main.x);
    expect(Math.round(side.x + side.width)).toBe(1280);
    await page.screenshot({ path: `${RESULTS}hosted-layout-ar.png` });
  });

  it('registers a gym: a taken phone is refused under its field, a new one opens the new gym signed in', async () => {
    const { page } = await open_page('en-GB');
    await page.goto('/register');
    await page.getByRole('heading', { name: 'Register your gym' }).waitFor();
    await expect_accessible(page);
    await page.getByLabel('Full name').fill('Nadia Cherif');
    await page.getByLabel('Phone number').fill(OWNER.phone);
    await page.getByLabel('Password', { exact: true }).fill('cedar-gym-2025');
    await page.getByLabel('Confirm password').fill('cedar-gym-2025');
    await page.getByLabel('Gym name').fill('Cedar Gym');
    await page.getByLabel('Wilaya').selectOption('Blida');
    await page.getByRole('button', { name: 'Create my gym' }).click();
    await page.getByText('This phone number already has an account.').waitFor();
    expect(await note_of(page.getByLabel('Phone number'))).toBe('This phone number already has an account.');

    await page.getByLabel('Phone number').fill('0555 76 54 32');
    await page.getByRole('button', { name: 'Create my gym' }).click();
    await page.waitForURL(/\/g\/\d+$/);
    expect(new URL(page.url()).pathname).not.toBe(`/g/${gym_id}`);
    await page.getByTestId('sidebar').getByText('Cedar Gym').waitFor();
    await expect_accessible(page);
  });
});
