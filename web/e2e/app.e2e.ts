import type { BrowserContext } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { browser_for_file, mock_api, RESULTS, watch_errors } from './browser';
import { as_desktop_shell } from './shell-page';
import ar from '../src/lib/i18n/locales/ar.json';

const base_url = inject('base_url');
const browser = browser_for_file();
let context: BrowserContext;

async function open_context(options: { locale?: string; language?: string; viewport?: { width: number; height: number } } = {}) {
  context = await browser.new_context({ baseURL: base_url, viewport: options.viewport ?? { width: 1280, height: 820 }, locale: options.locale ?? 'fr-FR' });
  if (options.language) {
    await context.addInitScript((language) => localStorage.setItem('corvel.lang', language), options.language);
  }
  return context;
}

describe('in a browser', () => {
  it('signs in and lands in the gym layout', async () => {
    await open_context();
    const api = await mock_api(context);
    const page = await context.newPage();
    const errors = watch_errors(page);

    await page.goto('/');
    await page.waitForURL('**/login');
    await page.getByRole('heading', { name: 'Bon retour parmi nous' }).waitFor();
    await expect_accessible(page);
    await page.screenshot({ path: `${RESULTS}login-fr.png` });

    await page.getByLabel('Téléphone ou e-mail').fill('0555123456');
    await page.getByLabel('Mot de passe', { exact: true }).fill('secret');
    await page.getByRole('button', { name: 'Se connecter' }).click();

    await page.waitForURL('**/g/4');
    const sidebar = page.getByTestId('sidebar');
    await sidebar.getByText('Iron Club Oran').waitFor();
    expect(
      await sidebar
        .getByRole('link', { name: 'Vue d’ensemble' })
        .or(sidebar.getByRole('link', { name: "Vue d'ensemble" }))
        .count(),
    ).toBe(1);
    expect(await page.getByText('En attente de vérification').isVisible()).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('corvel.lastGym'))).toBe('4');
    // The overview's code arrives after the layout: its heading first.
    await page.locator('main h1').waitFor();
    await expect_accessible(page);
    await page.screenshot({ path: `${RESULTS}layout-fr.png` });

    const sign_in = api.requests.find((r) => r.path === '/auth/session');
    expect(sign_in?.body).toEqual({ login: '0555123456', password: 'secret', remember: true });
    expect(sign_in?.headers['idempotency-key']).toMatch(/^[0-9a-f-]{36}$/);
    expect(sign_in?.headers['accept-language']).toBe('fr');
    expect(errors).toEqual([]);
  });

  it('lays the page out right to left in Arabic', async () => {
    await open_context({ language: 'ar' });
    await mock_api(context, true);
    const page = await context.newPage();
    await page.goto('/g/4');
    const sidebar = page.getByTestId('sidebar');
    await sidebar.getByText('نظرة عامة').waitFor();
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual(['ar', 'rtl']);
    const side = (await sidebar.boundingBox())!;
    const main = (await page.locator('main').boundingBox())!;
    expect(side.x).toBeGreaterThan(main.x);
    expect(Math.round(side.x + side.width)).toBe(1280);
    await expect_accessible(page);
    await page.screenshot({ path: `${RESULTS}layout-ar.png` });
  });

  it('brings a registration failure that names no field into view and focus at 960×640', async () => {
    await open_context({ locale: 'en-GB', viewport: { width: 960, height: 640 } });
    const api = await mock_api(context);
    api.refuse.set('/auth/register-gym', 500);
    const page = await context.newPage();
    await page.goto('/register');
    await page.getByRole('heading', { name: 'Register your gym' }).waitFor();
    await expect_accessible(page);
    await page.getByLabel('Full name').fill('Nadia Cherif');
    await page.getByLabel('Phone number').fill('0555765432');
    await page.getByLabel('Password', { exact: true }).fill('cedar-gym-2025');
    await page.getByLabel('Confirm password').fill('cedar-gym-2025');
    await page.getByLabel('Gym name').fill('Cedar Gym');
    await page.getByLabel('Wilaya').selectOption('Blida');
    const submit = page.getByRole('button', { name: 'Create my gym' });
    await submit.scrollIntoViewIfNeeded();
    await submit.click();
    const alert = page.getByRole('alert');
    await alert.waitFor();
    expect(await alert.textContent()).toBe('refused 500');
    expect(await alert.evaluate((element) => element === document.activeElement)).toBe(true);
    const box = (await alert.boundingBox())!;
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.y + box.height).toBeLessThanOrEqual(640);
    await page.screenshot({ path: `${RESULTS}register-failure-960x640.png` });
  });

  it('runs no script that the page did not ship', async () => {
    await open_context();
    await mock_api(context, true);
    const page = await context.newPage();
    const errors = watch_errors(page);
    await page.goto('/g/4');
    await page.getByTestId('sidebar').waitFor();
    await expect_accessible(page);
    const ran = await page.evaluate(async () => {
      const inline = document.createElement('script');
      inline.textContent = 'window.__injected = "inline"';
      document.body.append(inline);
      const foreign = document.createElement('script');
      foreign.src = 'https://hub.tarvo.app/evil.js';
      const loaded = new Promise((resolve) => {
        foreign.onload = () => resolve('loaded');
        foreign.onerror = () => resolve('blocked');
      });
      document.body.append(foreign);
      const img = document.createElement('div');
      img.innerHTML = '<img src="x" onerror="window.__injected = \'handler\'">';
      document.body.append(img);
      await new Promise((resolve) => setTimeout(resolve, 300));
      return { injected: (window as unknown as { __injected?: string }).__injected ?? null, foreign: await loaded };
    });
    expect(ran).toEqual({ injected: null, foreign: 'blocked' });
    expect(errors.filter((e) => /Content Security Policy/.test(e)).length).toBeGreaterThan(0);
  });

  it.each([
    { language: 'fr', error: "Une erreur s'est produite. Veuillez réessayer.", retry: 'Réessayer' },
    { language: 'ar', error: ar.common.error, retry: ar.common.retry },
  ])(
    "shows the error state inside the layout when a page's code does not load, and loads charts only with the page that draws them ($language)",
    async ({ language, error, retry }) => {
      await open_context({ language, viewport: { width: 960, height: 640 } });
      await mock_api(context, true);
      await context.route('**/assets/overview-page-*.js', (route) => route.abort());
      const page = await context.newPage();
      const scripts: string[] = [];
      page.on('request', (request) => {
        if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname);
      });
      await page.goto('/g/4');
      await page.getByTestId('sidebar').getByText('Iron Club Oran').waitFor();
      await page.getByRole('heading', { level: 1, name: error }).waitFor();
      expect(await page.getByRole('button', { name: retry }).isVisible()).toBe(true);
      await page.screenshot({ path: `${RESULTS}code-load-error-960x640-${language}.png` });
      await expect_accessible(page);
      expect(scripts.filter((path) => /\/(BarChart|chart-frame|camera-scanner|vision_bundle)-/.test(path))).toEqual([]);
    },
  );

  it('shows the update screen when the server refuses this version', async () => {
    await open_context({ locale: 'en-GB' });
    const api = await mock_api(context, true);
    api.refuse.set('/auth/me', 426);
    const page = await context.newPage();
    await page.goto('/');
    await page.getByRole('heading', { name: 'Update needed' }).waitFor();
    await expect_accessible(page);
    expect(await page.getByRole('button', { name: 'Install and restart' }).isVisible()).toBe(true);
  });
});

describe('inside the desktop shell', () => {
  it('signs in with a bearer token kept in the secret store', async () => {
    await open_context();
    const api = await mock_api(context);
    await as_desktop_shell(context);
    const page = await context.newPage();
    await page.goto('/login');
    await page.getByRole('heading', { name: 'Bon retour parmi nous' }).waitFor();
    await expect_accessible(page);
    await page.getByLabel('Téléphone ou e-mail').fill('0555123456');
    await page.getByLabel('Mot de passe', { exact: true }).fill('secret');
    expect(await page.getByText('Rester connecté').count()).toBe(0);
    await page.getByRole('button', { name: 'Se connecter' }).click();
    await page.waitForURL('**/g/4');
    await page.getByTestId('sidebar').waitFor();
    await page.locator('main h1').waitFor();
    await expect_accessible(page);

    // The token, and the offline data's key once the page has sealed something.
    const { 'api-token': token, 'offline-key': key, ...others } = await page.evaluate(() => (window as unknown as { __secrets: Record<string, string> }).__secrets);
    expect(token).toBe('desk-token');
    if (key !== undefined) expect(atob(key)).toHaveLength(32);
    expect(others).toEqual({});
    const sign_in = api.requests.find((r) => r.path === '/auth/login');
    expect(sign_in?.body).toEqual({ login: '0555123456', password: 'secret', device_name: 'Tarvo Desktop' });
    expect(api.requests.some((r) => r.path === '/sanctum/csrf-cookie')).toBe(false);
    const after = api.requests.filter((r) => r.path === '/me/managed-gyms').at(-1);
    expect(after?.headers.authorization).toBe('Bearer desk-token');
    expect(after?.headers['x-corvel-desktop']).toBe('1.11.2');
  });

  /** What the desktop pages say in French and Arabic. */
  const DESK_WORDS = {
    fr: { disk: '69,3 Go libres sur /.', menu: 'Application de bureau', startup: "Démarrer avec l'ordinateur" },
    ar: { disk: '69,3 غيغابايت متاحة على /.', menu: 'تطبيق سطح المكتب', startup: 'التشغيل مع بدء الحاسوب' },
  } as const;

  it.each(['fr', 'ar'] as const)(
    'in %s: the troubleshoot page writes the free space as the language does; the settings call the start at sign-in what it does',
    async (language) => {
      const words = DESK_WORDS[language];
      await open_context({ language });
      await mock_api(context, true);
      await as_desktop_shell(context, { in_page: { 'api-token': 'desk-token' } });
      // This PC's snapshot and internet as the shell reports them; the start at sign-in is on.
      await context.addInitScript(() => {
        const shell = (window as unknown as { __TARVO__: { invoke: (name: string, args: unknown) => Promise<unknown> } }).__TARVO__;
        const refuse = shell.invoke;
        const answers: Record<string, () => unknown> = {
          diag_system: () => ({ adapters: [], zk: [], disk: { free: 69.3 * 1_073_741_824, drive: '/' } }),
          diag_internet: () => ({ online: true, dns: true, ms: 30, server_time: Date.now(), error: null }),
          'plugin:autostart|is_enabled': () => true,
        };
        shell.invoke = async (name, args) => (answers[name] ? answers[name]() : refuse(name, args));
      });
      const page = await context.newPage();

      await page.goto('/troubleshoot');
      await page.getByText(words.disk, { exact: true }).waitFor();
      await expect_accessible(page);
      await page.screenshot({ path: `${RESULTS}languages-${language}-troubleshoot.png`, fullPage: true });

      await page.goto('/g/4');
      await page.locator('main h1').waitFor();
      await page.getByTestId('user-menu').click();
      await page.getByRole('menuitem', { name: words.menu }).click();
      const startup = page.getByRole('dialog').getByRole('switch', { name: words.startup });
      await expect.poll(() => startup.getAttribute('aria-checked')).toBe('true');
      await expect_accessible(page);
      await page.screenshot({ path: `${RESULTS}languages-${language}-desktop-settings.png` });
    },
  );
});
