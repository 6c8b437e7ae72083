import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { browser_for_file, RESULTS, watch_errors } from './browser';
import { free_port, GymServer } from './gym-server';

const { page_origin } = inject('hosted');
const GYM = { name: 'Atlas Gym PC', phone: '0770112233', password: 'atlas-pc-2025', gym: 'Atlas Fitness Bir El Djir', wilaya: 'Oran' };

const browser = browser_for_file();
let context: BrowserContext;
let gym_pc: GymServer;

beforeAll(async () => {
  gym_pc = await GymServer.start({ port: await free_port(), page_origins: [page_origin], gym_pc: true });
  await gym_pc.register(GYM);
});
afterAll(async () => {
  await gym_pc?.stop();
  gym_pc?.remove();
});

/**
 * The desktop shell's script interface, as far as the sign-in page needs it:
 * an empty secret store, no update, and either no server package on this PC
 * or one whose host starts when asked and then stays "preparing" until the
 * test reports the next status (`window.__host_report`), as the host's
 * "host-status" event does.
 */
function install_shell({ host }: { host: boolean }) {
  const secrets = new Map<string, string>();
  const off = { phase: 'off', serving: false, localUrl: null, publicUrl: null, mode: null, error: null, detail: null };
  let status: Record<string, unknown> = off;
  const listeners = new Map<string, ((event: { event: string; payload: unknown }) => void)[]>();
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    secret_get: ({ key }) => secrets.get(String(key)) ?? null,
    secret_set: ({ key, value }) => (secrets.set(String(key), String(value)), null),
    secret_delete: ({ key }) => (secrets.delete(String(key)), null),
    tray_labels: () => null,
    host_available: () => host,
    host_status: () => status,
    host_start: () => (status = status.phase === 'off' ? { ...off, phase: 'preparing' } : status),
    'plugin:app|identifier': () => 'app.tarvo.desktop.test',
    'plugin:updater|check': () => null,
  };
  const page = window as unknown as { __host_report(next: Record<string, unknown>): void };
  page.__host_report = (next) => {
    status = { ...off, ...next };
    for (const handler of listeners.get('host-status') ?? []) handler({ event: 'host-status', payload: status });
  };
  window.__TARVO__ = {
    label: 'main',
    invoke: async (name, args = {}) => {
      const answer = answers[name];
      if (!answer) throw `no command ${name} here`;
      return answer(args);
    },
    listen: async (event, handler) => {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return () => undefined;
    },
    emit: () => undefined,
    emitTo: () => undefined,
  };
}

async function open_shell_page(locale: string, host = false): Promise<Page> {
  context = await browser.new_context({ baseURL: page_origin, viewport: { width: 960, height: 640 }, locale });
  await context.addInitScript(install_shell, { host });
  return context.newPage();
}

const TEXTS = {
  fr: {
    line: 'Serveur : ',
    hosted: 'Tarvo en ligne',
    change: 'Changer',
    address: 'Adresse',
    check: 'Se connecter',
    use: 'Utiliser ce serveur',
    useHosted: 'Utiliser Tarvo en ligne',
    invalid: "Ce n'est pas une adresse.",
    useThisPc: 'Faire de ce PC le serveur de la salle',
    thisPc: 'ce PC',
    preparing: 'Préparation de la base de données…',
    title: 'Serveur de la salle sur ce PC',
  },
  ar: {
    line: 'الخادم: ',
    hosted: 'Tarvo عبر الإنترنت',
    change: 'تغيير',
    address: 'العنوان',
    check: 'اتصال',
    use: 'استخدام هذا الخادم',
    useHosted: 'استخدام Tarvo عبر الإنترنت',
    invalid: 'هذا ليس عنوانًا.',
    useThisPc: 'جعل هذا الحاسوب خادم القاعة',
    thisPc: 'هذا الحاسوب',
    preparing: 'جارٍ تجهيز قاعدة البيانات…',
    title: 'خادم القاعة على هذا الحاسوب',
  },
};

describe('choosing the gym server in the shell, against real gym servers', () => {
  for (const [lang, locale] of [
    ['fr', 'fr-FR'],
    ['ar', 'ar-DZ'],
  ] as const) {
    it(`checks a gym PC's address, uses it, then goes back to the hosted service (${lang})`, async () => {
      const text = TEXTS[lang];
      const page = await open_shell_page(locale);
      const errors = watch_errors(page);
      const line = page.getByTestId('server-connect-line');

      await page.goto('/login');
      await line.waitFor();
      expect(await line.textContent()).toBe(`${text.line}${text.hosted} ${text.change}`);
      await expect_accessible(page);

      await line.getByRole('button', { name: text.change }).click();
      const dialog = page.getByRole('dialog');
      await dialog.waitFor();
      const address = dialog.getByLabel(text.address);
      await address.fill('http://gym.example.com');
      await dialog.getByRole('button', { name: text.check }).click();
      expect(await dialog.getByRole('alert').textContent()).toBe(text.invalid);

      await address.fill(`${gym_pc.origin}/`);
      await dialog.getByRole('button', { name: text.check }).click();
      const found = dialog.getByTestId('server-found');
      await found.getByText(GYM.gym).waitFor();
      expect(await found.textContent()).toContain(gym_pc.origin.replace('http://', ''));
      await expect_accessible(page, `server dialog (${lang})`);
      await page.screenshot({ path: `${RESULTS}server-connect-${lang}.png` });

      // The switch reloads the page at "/", which sends a signed-out user to the sign-in page.
      let reloaded = page.waitForEvent('load');
      await found.getByRole('button', { name: text.use }).click();
      await reloaded;
      await page.waitForURL(`${page_origin}/login`);
      await line.filter({ hasText: gym_pc.origin.replace('http://', '') }).waitFor();
      await expect_accessible(page);
      expect(await page.evaluate(() => localStorage.getItem('tarvo.server'))).toBe(gym_pc.origin);
      expect(await line.textContent()).toBe(`${text.line}${gym_pc.origin.replace('http://', '')} ${text.change}`);
      await page.screenshot({ path: `${RESULTS}server-connect-gym-pc-${lang}.png` });

      await line.getByRole('button', { name: text.change }).click();
      reloaded = page.waitForEvent('load');
      await page.getByRole('dialog').getByRole('button', { name: text.useHosted }).click();
      await reloaded;
      await page.waitForURL(`${page_origin}/login`);
      await line.filter({ hasText: text.hosted }).waitFor();
      await expect_accessible(page);
      expect(await page.evaluate(() => localStorage.getItem('tarvo.server'))).toBeNull();
      expect(errors).toEqual([]);
    });
  }

  for (const [lang, locale] of [
    ['fr', 'fr-FR'],
    ['ar', 'ar-DZ'],
  ] as const) {
    it(`"Make this PC the gym's server" says what the start is at until this PC serves (${lang})`, async () => {
      const text = TEXTS[lang];
      const page = await open_shell_page(locale, true);
      const errors = watch_errors(page);
      // This PC's gateway is the gym PC server started above.
      await context.route('http://127.0.0.1:47620/**', async (route) => {
        const url = new URL(route.request().url());
        route.fulfill({ response: await route.fetch({ url: `${gym_pc.origin}${url.pathname}${url.search}` }) });
      });
      const line = page.getByTestId('server-connect-line');
      await page.goto('/login');
      await line.getByRole('button', { name: text.change }).click();
      const reloaded = page.waitForEvent('load');
      await page.getByRole('dialog').getByRole('button', { name: text.useThisPc }).click();
      await reloaded;

      // While the host prepares, the window says so, in the page's language and direction.
      const starting = page.getByRole('main').filter({ hasText: 'Tarvo…' });
      await starting.getByRole('status').filter({ hasText: text.preparing }).waitFor();
      expect(await starting.getByRole('heading', { level: 1 }).textContent()).toBe(text.title);
      expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual([lang, lang === 'ar' ? 'rtl' : 'ltr']);
      await expect_accessible(page, `server starting (${lang})`);
      await page.screenshot({ path: `${RESULTS}server-starting-${lang}.png` });

      // Serving: the boot goes on to the sign-in page, now on this PC's server.
      await page.evaluate(() =>
        (window as unknown as { __host_report(status: Record<string, unknown>): void }).__host_report({
          phase: 'online',
          serving: true,
          localUrl: 'http://127.0.0.1:47620',
        }),
      );
      await line.filter({ hasText: text.thisPc }).waitFor();
      expect(await starting.count()).toBe(0);
      expect(await page.evaluate(() => localStorage.getItem('tarvo.server'))).toBe('http://127.0.0.1:47620');
      await expect_accessible(page);
      await page.screenshot({ path: `${RESULTS}server-started-${lang}.png` });
      expect(errors).toEqual([]);
    });
  }
});
