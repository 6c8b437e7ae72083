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
 * an empty secret store, no server package on this PC, no update.
 */
function install_shell() {
  const secrets = new Map<string, string>();
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    secret_get: ({ key }) => secrets.get(String(key)) ?? null,
    secret_set: ({ key, value }) => (secrets.set(String(key), String(value)), null),
    secret_delete: ({ key }) => (secrets.delete(String(key)), null),
    tray_labels: () => null,
    host_available: () => false,
    host_status: () => ({ phase: 'off', serving: false, localUrl: null, publicUrl: null, mode: null, error: null, detail: null }),
    'plugin:updater|check': () => null,
  };
  window.__TARVO__ = {
    label: 'main',
    invoke: async (name, args = {}) => {
      const answer = answers[name];
      if (!answer) throw `no command ${name} here`;
      return answer(args);
    },
    listen: async () => () => undefined,
    emit: () => undefined,
    emitTo: () => undefined,
  };
}

async function open_shell_page(locale: string): Promise<Page> {
  context = await browser.new_context({ baseURL: page_origin, viewport: { width: 960, height: 640 }, locale });
  await context.addInitScript(install_shell);
  return context.newPage();
}

const TEXTS = {
  fr: { line: 'Serveur : ', hosted: 'Tarvo en ligne', change: 'Changer', address: 'Adresse', check: 'Se connecter', use: 'Utiliser ce serveur', useHosted: 'Utiliser Tarvo en ligne', invalid: "Ce n'est pas une adresse." },
  ar: { line: 'الخادم: ', hosted: 'Tarvo عبر الإنترنت', change: 'تغيير', address: 'العنوان', check: 'اتصال', use: 'استخدام هذا الخادم', useHosted: 'استخدام Tarvo عبر الإنترنت', invalid: 'هذا ليس عنوانًا.' },
};

describe('choosing the gym server in the shell, against real gym servers', () => {
  for (const [lang, locale] of [['fr', 'fr-FR'], ['ar', 'ar-DZ']] as const) {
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
});
