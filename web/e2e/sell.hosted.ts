import type { BrowserContext, JSHandle, Page } from 'playwright-core';
import { describe, expect, inject, it } from 'vitest';
import { expect_accessible } from './axe';
import { browser_for_file, RESULTS, scanner_types, watch_errors } from './browser';
import { hosted_api } from './hosted-api';

const { page_origin, api_origin } = inject('hosted');
const browser = browser_for_file();

/** This file's own owner and gym, so that its sales meet no other test's. */
const OWNER = { name: 'Lyes Hamidi', phone: '0552334455', password: 'forge-gym-2025', gym: 'Forge Gym Sétif', wilaya: 'Sétif' };
const SIGN_IN = { login: 'Phone or email', password: 'Password', submit: 'Sign in' };

type Product = { id: string; name: string; sku: string | null; stock: number | null; price: number };

let gym_id = 0;
let token = '';
let session: Awaited<ReturnType<BrowserContext['storageState']>> | null = null;
let water: Product;
let bar: Product;

const hosted = hosted_api(api_origin);
const call = <T>(method: string, path: string, body?: unknown) => hosted.call<T>(method, path, body, token);

const gym = (path: string) => `/gyms/${gym_id}${path}`;

/** A product through the products form the page posts. */
function add_product(fields: { name: string; sku: string; category: string; price: number; stock: number }): Promise<Product> {
  const form = new FormData();
  for (const [key, value] of Object.entries({ ...fields, unit: 'piece', is_active: '1' })) form.append(key, String(value));
  return call<Product>('POST', gym('/shop/products'), form);
}

async function stock_of(product: Product): Promise<number | null> {
  return (await call<Product[]>('GET', gym('/shop/products'))).find((p) => p.id === product.id)?.stock ?? null;
}

/** The owner's gym and its two products, made on first use. */
async function owner_gym(): Promise<void> {
  if (gym_id) return;
  ({ gym_id, token } = await hosted.owner_gym(OWNER, 'en'));
  water = await add_product({ name: 'Mineral water 1.5 L', sku: '6130001000015', category: 'drinks', price: 60, stock: 24 });
  bar = await add_product({ name: 'Protein bar', sku: 'BAR-CHOCO', category: 'snacks', price: 250, stock: 10 });
}

/**
 * The sell page in English, signed in as the owner (the first call signs in
 * through the page, later ones reuse the session), with this PC's receipt
 * settings; the search box it focuses on opening, and the sales it posts.
 */
async function sell_page(receipt: Record<string, unknown> = { mode: 'off' }, init?: () => void) {
  await owner_gym();
  const context = await browser.new_context({
    baseURL: page_origin,
    viewport: { width: 1366, height: 900 },
    locale: 'en-US',
    ...(session ? { storageState: session } : {}),
  });
  await context.addInitScript((settings) => localStorage.setItem('tarvo.receipt', settings), JSON.stringify(receipt));
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  page.setDefaultTimeout(15_000);
  if (!session) {
    await page.goto('/login');
    await page.getByLabel(SIGN_IN.login).fill(OWNER.phone);
    await page.getByLabel(SIGN_IN.password, { exact: true }).fill(OWNER.password);
    await page.getByRole('button', { name: SIGN_IN.submit }).click();
    await page.waitForURL(`**/g/${gym_id}`);
    session = await context.storageState();
  }
  const orders: unknown[] = [];
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname.endsWith(`/gyms/${gym_id}/shop/orders`)) orders.push(request.postDataJSON());
  });
  const errors = watch_errors(page);
  await page.goto(`/g/${gym_id}/shop/sell`);
  await page.getByText(water.name).first().waitFor();
  const search = await focused_input(page);
  return { page, orders, errors, search };
}

/** The element that has the focus, which must be a text field. */
async function focused_input(page: Page): Promise<JSHandle> {
  await expect.poll(() => page.evaluate(() => document.activeElement?.tagName)).toBe('INPUT');
  return page.evaluateHandle(() => document.activeElement!);
}

/** Whether `element` has the focus, and its text. */
const focus_and_value = (page: Page, element: JSHandle) =>
  page.evaluate((e) => ({ focused: document.activeElement === e, value: (e as HTMLInputElement).value }), element);

const scan = scanner_types;

const summary = (lines: number, items: number) => new RegExp(`\\b${lines} products?\\s*·\\s*${items} items?\\b`);

describe('the sell page against the hosted gym server', () => {
  it('a scan adds the product and gives the search box the focus back; F9 opens the payment', async () => {
    const { page, orders, errors, search } = await sell_page();
    // The scanner types wherever the focus is: here, nowhere in particular.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await scan(page, water.sku!);
    await page.getByText(summary(1, 1)).waitFor();
    expect(await focus_and_value(page, search)).toEqual({ focused: true, value: '' });

    // The same code again, typed into the focused search box this time: one line of two.
    await scan(page, water.sku!);
    await page.getByText(summary(1, 2)).waitFor();
    expect(await focus_and_value(page, search)).toEqual({ focused: true, value: '' });
    await page.screenshot({ path: `${RESULTS}sell-scanned.png` });

    await page.keyboard.press('F9');
    const payment = page.getByRole('dialog', { name: 'Payment' });
    await payment.waitFor();
    expect(await payment.textContent()).toMatch(/120/);
    await page.keyboard.press('Escape');
    await payment.waitFor({ state: 'detached' });
    expect(await focus_and_value(page, search)).toEqual({ focused: true, value: '' });
    expect(orders).toEqual([]);
    expect(errors).toEqual([]);
  });

  it('short cash stops the sale with the toast and sends no order', async () => {
    const { page, orders, errors } = await sell_page();
    await scan(page, bar.sku!);
    await page.getByText(summary(1, 1)).waitFor();
    await page.keyboard.press('F9');
    const payment = page.getByRole('dialog', { name: 'Payment' });
    await payment.waitFor();
    const received = payment.getByLabel('Cash received');
    expect(await received.evaluate((e) => document.activeElement === e)).toBe(true);
    await received.fill('200');
    await payment.getByText('Missing').waitFor();
    await payment.getByRole('button', { name: 'Complete sale' }).click();
    await page.getByText('The cash received is less than the amount to pay.').waitFor();
    // Enter in the field is refused the same way.
    await received.press('Enter');
    await page.screenshot({ path: `${RESULTS}sell-short-cash.png` });
    await page.waitForTimeout(500);
    expect(orders).toEqual([]);
    expect(await payment.isVisible()).toBe(true);
    expect(await stock_of(bar)).toBe(10);
    expect(errors).toEqual([]);
  });

  it('a receipt that fails to print after a sale gives a warning, the sale stays recorded and the cart empty', async () => {
    // The system print dialog's frame cannot be made: every frame put into the page is refused.
    const { page, orders, errors, search } = await sell_page({ mode: 'dialog', autoPrint: true, paperMm: 80 }, () => {
      const seen = window as unknown as { __frames_refused: number };
      seen.__frames_refused = 0;
      const refuse = (node: unknown) => {
        if (node instanceof HTMLIFrameElement) {
          seen.__frames_refused += 1;
          throw new Error('print frame blocked');
        }
      };
      for (const name of ['appendChild', 'insertBefore'] as const) {
        const original = Node.prototype[name] as (...args: unknown[]) => Node;
        (Node.prototype as unknown as Record<string, unknown>)[name] = function (this: Node, node: unknown, ...rest: unknown[]) {
          refuse(node);
          return original.call(this, node, ...rest);
        };
      }
      for (const name of ['append', 'prepend', 'replaceChildren'] as const) {
        const original = Element.prototype[name] as (...nodes: unknown[]) => void;
        (Element.prototype as unknown as Record<string, unknown>)[name] = function (this: Element, ...nodes: unknown[]) {
          nodes.forEach(refuse);
          return original.apply(this, nodes);
        };
      }
    });
    const before = await stock_of(water);
    await scan(page, water.sku!);
    await page.getByText(summary(1, 1)).waitFor();
    await page.keyboard.press('F9');
    const payment = page.getByRole('dialog', { name: 'Payment' });
    await payment.waitFor();
    const answered = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/shop/orders'));
    await payment.getByRole('button', { name: 'Complete sale' }).click();
    const answer = await answered;
    expect(answer.status()).toBe(201);
    const { data: order } = (await answer.json()) as { data: { number: number; total: number; amount_paid: number } };
    expect(order).toMatchObject({ total: 60, amount_paid: 60 });

    const warning = page.locator('[data-sonner-toast][data-type="warning"]');
    await warning.waitFor();
    expect(await warning.textContent()).toContain("The sale is saved, but the receipt didn't print: print frame blocked");
    await page.getByText(`Sale #${order.number} recorded`).first().waitFor();
    await payment.waitFor({ state: 'detached' });
    // The cart is empty: nothing to pay, no summary of lines.
    expect(await page.getByRole('button', { name: /^Pay\b/ }).isDisabled()).toBe(true);
    expect(await page.getByText(summary(1, 1)).count()).toBe(0);
    await page.screenshot({ path: `${RESULTS}sell-print-failed.png` });
    expect(await page.evaluate(() => (window as unknown as { __frames_refused: number }).__frames_refused)).toBeGreaterThan(0);
    expect(orders).toHaveLength(1);
    expect(await stock_of(water)).toBe(before! - 1);
    expect(await focus_and_value(page, search)).toEqual({ focused: true, value: '' });
    // The change and "Reprint" on the display, readable once the toasts are gone.
    await page.locator('[data-sonner-toast]').first().waitFor({ state: 'detached', timeout: 15_000 });
    await expect_accessible(page, 'sell page after a sale');
    // The next addition clears the last sale: the cart starts again from one line.
    await scan(page, water.sku!);
    await page.getByText(summary(1, 1)).waitFor();
    expect(errors).toEqual([]);
  });
});
