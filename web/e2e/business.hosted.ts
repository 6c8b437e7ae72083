import { spawnSync } from 'node:child_process';
import type { Page } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { browser_for_file, RESULTS, scanner_types, watch_errors } from './browser';
import { hosted_api, server_process, signed_in_pages } from './hosted-api';

const { page_origin, api_origin } = inject('hosted');
const browser = browser_for_file();

/** This file's own owner and gym, so that its sales and counts meet no other test's. */
const OWNER = { name: 'Rachid Mansouri', phone: '0553778899', password: 'atlas-fit-2025', gym: 'Atlas Fit Tlemcen', wilaya: 'Tlemcen' };
/** A receptionist of that gym (who owns no figures: no view_reports). */
const RECEPTIONIST = { name: 'Lina Ferhat', phone: '0664112233', password: 'desk-shift-2025', gym: 'Lina Home Gym', wilaya: 'Tlemcen' };

type Product = { id: string; name: string; sku: string | null; stock: number | null };
type Order = { id: string; number: number; items: { id: string; quantity: number }[] };

let gym_id = 0;
let token = '';
const signed_in_page = signed_in_pages(browser, page_origin);
let water: Product;
let bar: Product;

const hosted = hosted_api(api_origin);
const call = <T>(method: string, path: string, body?: unknown, bearer = token) => hosted.call<T>(method, path, body, bearer);

const gym = (path: string) => `/gyms/${gym_id}${path}`;

/** A product through the products form the page posts. */
function add_product(fields: { name: string; sku: string; price: number; stock: number }): Promise<Product> {
  const form = new FormData();
  for (const [key, value] of Object.entries({ ...fields, category: 'drinks', unit: 'piece', is_active: '1' })) form.append(key, String(value));
  return call<Product>('POST', gym('/shop/products'), form);
}

/** A desk sale of one piece of the product, paid in cash. */
function sell(product: Product, price: number): Promise<Order> {
  return call<Order>('POST', gym('/shop/orders'), { items: [{ product_id: product.id, quantity: 1 }], payment_method: 'cash', amount_paid: price });
}

/** The owner's gym, its products and its open cash drawer, made on first use. */
async function owner_gym(): Promise<void> {
  if (gym_id) return;
  ({ gym_id, token } = await hosted.owner_gym(OWNER, 'en'));
  water = await add_product({ name: 'Spring water 0.5 L', sku: '6130001000022', price: 40, stock: 50 });
  bar = await add_product({ name: 'Oat bar', sku: 'OAT-BAR-1', price: 150, stock: 20 });
  await call('POST', gym('/shop/cash/open'), { opening_float: 2000 });
}

/**
 * Makes the account with this phone number a receptionist of the owner's
 * gym, as the staff page would: there is no staff-adding endpoint yet, so
 * through the server's own database, with its PHP.
 */
function add_receptionist(phone: string): void {
  const { php, env } = server_process(api_origin);
  const code = `
    $db = new PDO('sqlite:' . getenv('DB_DATABASE'));
    $db->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
    $add = $db->prepare("INSERT INTO gym_staff (gym_id, user_id, role, created_at, updated_at) SELECT ?, id, 'receptionist', datetime('now'), datetime('now') FROM users WHERE phone = ?");
    $add->execute([$argv[1], $argv[2]]);
    if ($add->rowCount() !== 1) { fwrite(STDERR, 'no such account'); exit(1); }
  `;
  const run = spawnSync(php, ['-r', code, String(gym_id), phone], { env, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`adding the receptionist failed: ${run.stdout}${run.stderr}`);
}

/**
 * An English page of the owner's gym at `path`, signed in as `who` (the
 * first time through the sign-in form, later from the kept session); every
 * request the page makes to the gym server, and the page's script errors.
 */
async function open(path: string, who: { phone: string; password: string } = OWNER) {
  await owner_gym();
  const page = await signed_in_page(who);
  const requests: URL[] = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin === api_origin && request.method() === 'GET') requests.push(url);
  });
  const errors = watch_errors(page);
  await page.goto(path ? `/g/${gym_id}/${path}` : `/g/${gym_id}`);
  await page.locator('main h1').waitFor();
  return { page, requests, errors };
}

/** The orders table's row of the sale with this number. */
const order_row = (page: Page, number: number) => page.getByRole('row').filter({ has: page.getByText(new RegExp(`^#${number}$`)) });

const scan = scanner_types;

describe('the business pages against the hosted gym server', () => {
  it('a sale number in the address filters the sales to that sale; a sale refunded in full shows "Refunded" and no refund button', async () => {
    await owner_gym();
    const kept = await sell(water, 40);
    const returned = await sell(bar, 150);
    await call('POST', gym(`/shop/orders/${returned.id}/refund`), { items: [{ item_id: returned.items[0].id, quantity: 1 }], restock: true, reason: null });

    const { page, requests, errors } = await open(`shop/orders?number=${kept.number}`);
    await order_row(page, kept.number).waitFor();
    expect(await page.getByLabel('Sale #').inputValue()).toBe(String(kept.number));
    const asked = requests.filter((url) => url.pathname.endsWith('/shop/orders') && url.searchParams.get('status') === 'completed');
    expect(asked.map((url) => url.searchParams.get('number'))).toContain(String(kept.number));
    expect(await page.locator('tbody tr').count()).toBe(1);
    expect(await order_row(page, returned.number).count()).toBe(0);
    expect(await order_row(page, kept.number).getByRole('button', { name: 'Refund' }).count()).toBe(1);

    await page.goto(`/g/${gym_id}/shop/orders?number=${returned.number}`);
    const row = order_row(page, returned.number);
    await row.waitFor();
    await row.getByText('Refunded', { exact: true }).waitFor();
    expect(await row.getByRole('button', { name: 'Refund' }).count()).toBe(0);
    expect(await row.getByRole('button', { name: 'Receipt' }).count()).toBe(1);
    await page.screenshot({ path: `${RESULTS}business-orders-refunded.png` });
    expect(errors).toEqual([]);
  });

  it('a start date after the end date on the finances page asks for a start before the end and sends no request', async () => {
    const { page, requests, errors } = await open('finances');
    await page.getByText('Money in').first().waitFor();
    const asked = () => requests.filter((url) => /\/finances(\/subscriptions)?$/.test(url.pathname)).length;
    const before = asked();
    expect(before).toBeGreaterThan(0);

    // The end first, before this month's start; then a start after that end.
    await page.getByLabel('To').fill('2025-03-10');
    await page.getByLabel('From').fill('2025-03-20');
    await page.getByText('Choose a start date before the end date.').waitFor();
    await page.waitForTimeout(800);
    expect(asked()).toBe(before);
    expect(await page.getByText('Money in').count()).toBe(0);
    await page.screenshot({ path: `${RESULTS}business-finances-invalid-period.png` });

    // The same dates the right way round are asked for.
    await page.getByLabel('To').fill('2025-03-20');
    await page.getByLabel('From').fill('2025-03-10');
    await expect.poll(asked).toBeGreaterThan(before);
    const last = requests.filter((url) => url.pathname.endsWith('/finances')).at(-1)!;
    expect([last.searchParams.get('start_date'), last.searchParams.get('end_date')]).toEqual(['2025-03-10', '2025-03-20']);
    expect(errors).toEqual([]);
  });

  it('three scans of one product during a stock count count 3, and the count saves 3', async () => {
    await owner_gym();
    const shaker = await add_product({ name: 'Shaker bottle', sku: 'SHAKE-700', price: 600, stock: 9 });
    const { page, errors } = await open('shop/stock?tab=count');
    const counted = page.getByLabel(`Counted · ${shaker.name}`);
    await counted.waitFor();
    // The scanner types wherever the focus is: here, nowhere in particular.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    for (let i = 0; i < 3; i += 1) {
      await scan(page, shaker.sku!);
      await page.waitForTimeout(150);
    }
    await expect.poll(() => counted.inputValue()).toBe('3');
    expect(await page.getByLabel(`Counted · ${water.name}`).inputValue()).toBe('');
    await page.screenshot({ path: `${RESULTS}business-stock-count-scanned.png` });

    const sent = page.waitForRequest((request) => request.method() === 'POST' && request.url().endsWith('/shop/stock-count'));
    await page.getByRole('button', { name: 'Save the count' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Save the count' }).click();
    expect((await sent).postDataJSON()).toMatchObject({ items: [{ product_id: shaker.id, counted: 3 }] });
    await page.getByText('Count saved: 1 product corrected').waitFor();
    const products = await call<Product[]>('GET', gym('/shop/products'));
    expect(products.find((p) => p.id === shaker.id)?.stock).toBe(3);
    expect(errors).toEqual([]);
  });

  it('a stock page opened with an unknown tab shows the receive tab', async () => {
    const { page, errors } = await open('shop/stock?tab=shelf');
    await page.getByRole('tabpanel', { name: 'Receive goods' }).waitFor();
    expect(await page.getByRole('tab', { name: 'Receive goods' }).getAttribute('aria-selected')).toBe('true');
    await page.getByText('Scan or search the products that arrived').waitFor();
    expect(errors).toEqual([]);
  });

  it('a receptionist (no view_reports) sees "Expiring soon" among the overview\'s figures and no totals', async () => {
    await owner_gym();
    // A user of their own gym first, then put on this gym's staff.
    await hosted.owner_gym(RECEPTIONIST, 'en');
    add_receptionist(RECEPTIONIST.phone);
    // A member whose membership ends within the week, so that the figure is not 0.
    const start = new Date(Date.now() - 27 * 86_400_000).toISOString().slice(0, 10);
    await call('POST', gym('/members'), {
      full_name: 'Amina Touati',
      membership: { start_date: start, duration_days: 30, price: 2500, amount_paid: 2500, payment_method: 'cash' },
    });

    const { page, requests, errors } = await open('', RECEPTIONIST);
    const tiles = page.locator('main').getByText('Expiring soon', { exact: true });
    // The figure's tile and the card of the members concerned.
    await expect.poll(() => tiles.count()).toBe(2);
    await page.getByText('Amina Touati').waitFor();
    await page.getByText('Check-ins today').waitFor();
    for (const total of ['Revenue this month', 'Active members', 'Revenue (last 6 months)']) {
      expect(await page.getByText(total, { exact: true }).count()).toBe(0);
    }
    expect(await page.getByText(/members in total/).count()).toBe(0);
    expect(requests.some((url) => url.pathname.endsWith('/dashboard/revenue-chart'))).toBe(false);
    await page.screenshot({ path: `${RESULTS}business-overview-receptionist.png` });
    expect(errors).toEqual([]);
  });

  /** What the French and Arabic pages say, as a person reads them. */
  const WORDS = {
    fr: {
      payments: 'Paiements',
      payment_headers: ['Date', 'Adhérent', 'Pour', 'Moyen de paiement', 'Enregistré par', 'Montant'],
      sale: (number: number) => `Boutique · Vente n° ${number}`,
      debts_paid: 'Dettes réglées',
      debt_headers: ['Date', 'Adhérent', 'Moyen de paiement', 'Enregistré par', 'Montant'],
      products: 'Produits en vente',
      pay: /^Encaisser/,
      payment: 'Paiement',
      summary: '1 produit · 2 articles',
      dinar: 'DA',
      wilaya: 'Wilaya',
      tlemcen: '13 · Tlemcen',
    },
    ar: {
      payments: 'المدفوعات',
      payment_headers: ['التاريخ', 'العضو', 'مقابل', 'طريقة الدفع', 'سُجّل بواسطة', 'المبلغ'],
      sale: (number: number) => `المتجر · رقم البيع ${number}`,
      debts_paid: 'ديون مسدَّدة',
      debt_headers: ['التاريخ', 'العضو', 'طريقة الدفع', 'سُجّل بواسطة', 'المبلغ'],
      products: 'منتجات للبيع',
      pay: /^الدفع/,
      payment: 'الدفع',
      summary: 'منتج واحد · قطعتان',
      dinar: 'دج',
      wilaya: 'الولاية',
      tlemcen: '13 · تلمسان',
    },
  } as const;

  /** A sale of the water and a member's debt paid, made once for both languages. */
  let seeded: Promise<number> | null = null;
  const seed_languages = () =>
    (seeded ??= (async () => {
      await owner_gym();
      const sale = await sell(water, 40);
      const member = await call<{ id: string }>('POST', gym('/members'), { full_name: 'Yasmine Belkacem', membership: null });
      const debts = gym(`/members/${member.id}/debts`);
      await call('POST', debts, { amount: 1200, description: 'Gants' });
      await call('POST', `${debts}/pay`, { amount: 1200, payment_method: 'cash' });
      return sale.number;
    })());

  it.each(['fr', 'ar'] as const)(
    "in %s: the payments and the debts paid under their column names, the till in the language's words and currency, the wilaya in its script",
    async (language) => {
      const words = WORDS[language];
      const number = await seed_languages();
      const page = await signed_in_page(OWNER);
      await page.context().addInitScript((code) => localStorage.setItem('corvel.lang', code), language);
      const errors = watch_errors(page);
      const shot = (name: string) => page.screenshot({ path: `${RESULTS}languages-${language}-${name}.png` });

      await page.goto(`/g/${gym_id}/payments`);
      const payments = page.getByRole('table', { name: words.payments });
      await payments.getByText(words.sale(number), { exact: true }).waitFor();
      expect(await payments.getByRole('columnheader').allTextContents()).toEqual(words.payment_headers);
      await expect_accessible(page);
      await shot('payments');

      await page.goto(`/g/${gym_id}/finances`);
      const debts = page.getByRole('table', { name: words.debts_paid });
      await debts.getByText('Yasmine Belkacem').waitFor();
      expect(await debts.getByRole('columnheader').allTextContents()).toEqual(words.debt_headers);
      await expect_accessible(page);
      await debts.scrollIntoViewIfNeeded();
      await shot('debts-paid');

      await page.goto(`/g/${gym_id}/shop/sell`);
      const tile = page.getByRole('list', { name: words.products }).getByRole('button', { name: new RegExp(water.name) });
      await tile.click();
      await tile.click();
      const display = page.getByTestId('lcd-digits').locator('xpath=ancestor::section[1]');
      await display.getByText(words.summary).waitFor();
      expect(await page.getByTestId('lcd-digits').locator('xpath=../following-sibling::span[1]').textContent()).toBe(words.dinar);
      await expect_accessible(page);
      await shot('till');
      await page.getByRole('button', { name: words.pay }).click();
      const dialog = page.getByRole('dialog', { name: words.payment });
      await dialog.getByText(words.summary).waitFor();
      expect(await dialog.getByRole('button', { name: words.dinar, exact: true }).getAttribute('aria-pressed')).toBe('true');
      await expect_accessible(page);
      await shot('payment-dialog');
      await page.keyboard.press('Escape');

      await page.goto(`/g/${gym_id}/profile`);
      const wilaya = page.getByLabel(words.wilaya, { exact: true });
      await wilaya.waitFor();
      await expect.poll(() => wilaya.evaluate((select: HTMLSelectElement) => [select.value, select.selectedOptions[0]?.textContent])).toEqual(['Tlemcen', words.tlemcen]);
      await expect_accessible(page);
      await shot('profile');
      expect(errors).toEqual([]);
      await page.context().close();

      // The registration, signed out, offers the same names and keeps the stored one as the value.
      const visitor = await browser.new_context({ baseURL: page_origin, viewport: { width: 1366, height: 900 } });
      await visitor.addInitScript((code) => localStorage.setItem('corvel.lang', code), language);
      const register = await visitor.newPage();
      await register.goto('/register');
      const choice = register.getByLabel(words.wilaya, { exact: true });
      await choice.selectOption('Tlemcen');
      expect(await choice.evaluate((select: HTMLSelectElement) => select.selectedOptions[0]?.textContent)).toBe(words.tlemcen);
      await expect_accessible(register);
      await register.screenshot({ path: `${RESULTS}languages-${language}-register.png` });
    },
  );
});
