import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { expect_accessible, expect_focus_rings } from './axe';
import { browser_for_file, RESULTS } from './browser';

const { page_origin, api_origin, admin: ADMIN } = inject('hosted');
const browser = browser_for_file();
let context: BrowserContext;

const DEVICE_FORM = {
  fr: { add: 'Ajouter un terminal', serial: 'Numéro de série', save: 'Enregistrer' },
  ar: { add: 'إضافة جهاز', serial: 'الرقم التسلسلي', save: 'حفظ' },
};

const SIGN_IN = {
  fr: { login: 'Téléphone ou e-mail', password: 'Mot de passe', submit: 'Se connecter' },
  ar: { login: 'الهاتف أو البريد الإلكتروني', password: 'كلمة المرور', submit: 'تسجيل الدخول' },
};

/**
 * The page's checks in the light theme, then its colours in the dark theme;
 * with `rings`, the keyboard focus rings in both (their colours do not
 * change with the language or the window size).
 */
async function check_page(page: Page, name: string, rings: boolean) {
  await page.locator('h1').first().waitFor();
  for (const theme of ['light', 'dark']) {
    await page.evaluate((dark) => document.documentElement.classList.toggle('dark', dark), theme === 'dark');
    await expect_accessible(page, `${name} (${theme})`, theme === 'dark' ? { only: ['color-contrast'] } : {});
    if (rings) await expect_focus_rings(page, `${name} (${theme})`);
  }
  await page.evaluate(() => document.documentElement.classList.remove('dark'));
}

/** One member of the gym, so that the member's own pages are checked too. */
let member_id = '';

beforeAll(async () => {
  const call = async (path: string, body: unknown, token = '') => {
    const answer = await fetch(`${api_origin}/api/v1${path}`, {
      method: 'POST',
      headers: { Accept: 'application/json', 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`POST ${path} answered ${answer.status}`);
    return ((await answer.json()) as { data: Record<string, string> }).data;
  };
  const { token } = await call('/auth/login', { login: ADMIN.phone, password: ADMIN.password, device_name: 'a11y seed' });
  member_id = (await call(`/gyms/${ADMIN.gym_id}/members`, { full_name: 'Nadia Cherif', phone: '0661445566', membership: null }, token)).id;
  // A product, the cash drawer opened and a sale of it, so that the stock,
  // sales, report and money pages show their rows, figures and charts
  // rather than their empty states.
  const product = new FormData();
  for (const [key, value] of Object.entries({
    name: 'Whey 1 kg',
    sku: 'A11Y-WHEY',
    category: 'supplements',
    unit: 'piece',
    price: '3000',
    cost_price: '2200',
    stock: '10',
    is_active: '1',
  }))
    product.append(key, value);
  const added = await fetch(`${api_origin}/api/v1/gyms/${ADMIN.gym_id}/shop/products`, {
    method: 'POST',
    headers: { Accept: 'application/json', Authorization: `Bearer ${token}` },
    body: product,
  });
  if (!added.ok) throw new Error(`POST shop/products answered ${added.status}`);
  const whey = ((await added.json()) as { data: { id: string } }).data;
  await call(`/gyms/${ADMIN.gym_id}/shop/cash/open`, { opening_float: 5000 }, token);
  await call(`/gyms/${ADMIN.gym_id}/shop/orders`, { items: [{ product_id: whey.id, quantity: 1 }], payment_method: 'cash', amount_paid: 3000 }, token);
});

describe('accessibility against the hosted gym server', () => {
  it.each([
    { language: 'fr', locale: 'fr-FR', width: 960, height: 640, rings: false },
    { language: 'fr', locale: 'fr-FR', width: 1366, height: 768, rings: true },
    { language: 'ar', locale: 'ar-DZ', width: 960, height: 640, rings: true },
    { language: 'ar', locale: 'ar-DZ', width: 1366, height: 768, rings: false },
  ] as const)(
    "$language at $width×$height: sign-in, registration, gym layout, the gym's pages, gyms list and admin",
    async ({ language, locale, width, height, rings }) => {
      context = await browser.new_context({ baseURL: page_origin, viewport: { width, height }, locale });
      const page = await context.newPage();
      const size = `${language}-${width}x${height}`;

      await page.goto('/login');
      await check_page(page, `sign-in ${size}`, rings);
      await page.goto('/register');
      await check_page(page, `registration ${size}`, rings);

      await page.goto('/login');
      const labels = SIGN_IN[language];
      await page.getByLabel(labels.login).fill(ADMIN.phone);
      await page.getByLabel(labels.password, { exact: true }).fill(ADMIN.password);
      await page.getByRole('button', { name: labels.submit }).click();
      await page.waitForURL(`**/g/${ADMIN.gym_id}`);
      const name = page.getByTestId('sidebar').getByTestId('gym-name');
      await name.waitFor();
      await check_page(page, `gym layout ${size}`, rings);

      // The long Latin gym name is cut at its own end, its beginning in view, in either page direction.
      const cut = await name.evaluate((element) => ({
        direction: getComputedStyle(element).direction,
        cut: element.scrollWidth > element.clientWidth,
        text: element.textContent,
      }));
      expect(cut).toEqual({ direction: 'ltr', cut: true, text: ADMIN.gym });

      if (language === 'ar') {
        await page.getByTestId('sidebar').screenshot({ path: `${RESULTS}sidebar-${size}-long-latin-name.png` });
        const trigger = page.getByTestId('user-menu');
        await trigger.click();
        const menu = page.getByRole('menu');
        await menu.waitFor();
        expect(await menu.getAttribute('dir')).toBe('rtl');
        // The phone number reads left to right but lines up on the right with the Arabic items.
        const phone = menu.getByText(ADMIN.phone);
        const edges = await phone.evaluate((element) => {
          const text = document.createRange();
          text.selectNodeContents(element);
          return { text: text.getBoundingClientRect().right, box: element.getBoundingClientRect().right, direction: getComputedStyle(element).direction };
        });
        expect(edges.direction).toBe('ltr');
        expect(Math.abs(edges.text - edges.box)).toBeLessThanOrEqual(1);
        // Aligned to the trigger's end, which in Arabic is its left edge.
        const [at, opened] = [(await trigger.boundingBox())!, (await menu.boundingBox())!];
        expect(Math.abs(opened.x - at.x)).toBeLessThanOrEqual(1);
        await expect_accessible(page, `user menu ${size}`);
        await page.screenshot({ path: `${RESULTS}user-menu-${size}.png` });
        await page.keyboard.press('Escape');
      }

      // The gym's own pages, each with its heading drawn and its data asked for.
      const member = `members/${member_id}`;
      const pages = [
        '',
        'attendance',
        'plans',
        'groups',
        'members',
        'members/bin',
        member,
        `${member}/card`,
        'requests',
        'drop-ins',
        'scanner',
        'live',
        'shop/sell',
        'shop/cash',
        'products',
        'shop/stock',
        'shop/stock?tab=count',
        'shop/stock?tab=history',
        'shop/orders',
        'shop/report',
        'finances',
        'payments',
        'settings',
        'profile',
        'posts',
        'staff',
        'devices',
      ];
      for (const path of pages) {
        await page.goto(path ? `/g/${ADMIN.gym_id}/${path}` : `/g/${ADMIN.gym_id}`);
        await page.locator('main h1').waitFor();
        await page.waitForLoadState('networkidle');
        const shot = (path || 'overview').replace(member, 'member').replace(/[/?=]/g, '-');
        await page.screenshot({ path: `${RESULTS}page-${shot}-${size}.png` });
        await check_page(page, `${path || 'overview'} ${size}`, rings);
      }

      // A terminal's own page, from the devices page (the last of the list): one is added first (serial numbers are unique, so one per run).
      const form = DEVICE_FORM[language];
      await page.getByRole('button', { name: form.add }).click();
      await page.getByLabel(form.serial).fill(`A11Y${language}${width}`);
      await page.getByRole('dialog').getByRole('button', { name: form.save }).click();
      await page.getByRole('link', { name: new RegExp(`A11Y${language}${width}`, 'i') }).click();
      await page.waitForURL(`**/g/${ADMIN.gym_id}/devices/*`);
      await page.locator('main h1').waitFor();
      await page.waitForLoadState('networkidle');
      // The "device added" toast goes first: it is no part of the page.
      await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached', timeout: 15_000 });
      await page.screenshot({ path: `${RESULTS}page-device-${size}.png` });
      await check_page(page, `device ${size}`, rings);

      await page.goto('/gyms');
      await check_page(page, `gyms list ${size}`, rings);
      for (const path of ['/admin/gyms', '/admin/users']) {
        await page.goto(path);
        await page.waitForLoadState('networkidle');
        await check_page(page, `${path.slice(1)} ${size}`, rings);
      }
      // About thirty-five pages, each with its focus rings walked: longer than one page's test.
    },
    300_000,
  );
});
