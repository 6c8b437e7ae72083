import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Ability } from '@/lib/auth/types';
import { change_language } from '@/lib/i18n';
import type { Order, Product } from '@/lib/shop/types';
import { scanner_types } from '@/testing/card-swipe';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import { shop_order } from '@/testing/shop';
import { get_cart, reset_carts } from './cart';
import SellPage from './components/sell-page';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));
const printing = vi.hoisted(() => ({ print_after_sale: vi.fn() }));
vi.mock('@/lib/receipts', async (original) => ({ ...(await original<object>()), print_after_sale: printing.print_after_sale }));

function product(patch: Partial<Product>): Product {
  return { id: 'p1', name: 'Whey', sku: null, category: 'supplements', unit: 'piece', price: 2000, stock: null, is_active: true, ...patch };
}

type Sent = { body: Record<string, unknown>; key: string | null };
let catalogue: Product[];
let sent: Sent[];
let answer: () => Response;

/** Sale #12 of 2,000 DA, as the server answers a desk sale. */
function order(patch: Partial<Order> = {}): Order {
  return shop_order({
    id: 'o1',
    number: 12,
    created_at: '2026-12-16T10:00:00Z',
    completed_at: '2026-12-16T10:00:00Z',
    items: [],
    subtotal: 2000,
    total: 2000,
    amount_paid: 2000,
    ...patch,
  });
}

beforeEach(() => {
  reset_carts();
  Object.values(toasts).forEach((fn) => fn.mockClear());
  printing.print_after_sale.mockReset().mockResolvedValue(null);
  catalogue = [product({})];
  sent = [];
  answer = () => HttpResponse.json({ data: order() }, { status: 201 });
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${TEST_GYM}/shop/products`), () => HttpResponse.json({ data: catalogue })),
    http.get(api_url(`/gyms/${TEST_GYM}/shop/cash`), () => HttpResponse.json({ data: null })),
    http.get(api_url(`/gyms/${TEST_GYM}/attendance/members`), () =>
      HttpResponse.json({ data: [{ id: 7, full_name: 'Karim Benali', photo: null, member_number: 41 }], meta: {} }),
    ),
    http.post(api_url(`/gyms/${TEST_GYM}/shop/orders`), async ({ request }) => {
      sent.push({ body: (await request.json()) as Record<string, unknown>, key: request.headers.get('Idempotency-Key') });
      return answer();
    }),
  );
});

function render_page(abilities: Ability[] = ['sell_products']) {
  return render_in_test_gym(<SellPage />, { abilities, role: 'receptionist', paths: ['/g/:gymId/shop/sell'], path: `/g/${TEST_GYM}/shop/sell` });
}

const tile = (name: RegExp) => within(screen.getByRole('list', { name: 'Products for sale' })).getByRole('button', { name });
const line = (name: string) => screen.getByRole('listitem', { name });

/** A pause as a person makes before Enter: four fast keys and Enter read as a barcode scan. */
const human_pause = () => new Promise((resolve) => setTimeout(resolve, 100));

async function open_payment(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole('button', { name: /^Pay/ }));
  return within(await screen.findByRole('dialog', { name: 'Payment' }));
}

describe('the till', () => {
  it('stops at the counted stock: the fourth tap of three in stock says only 3 are left', async () => {
    catalogue = [product({ stock: 3 })];
    const user = userEvent.setup();
    render_page();
    const whey = await screen.findByRole('button', { name: /Whey/ });
    for (let i = 0; i < 4; i++) await user.click(whey);
    expect(toasts.error).toHaveBeenCalledTimes(1);
    expect(toasts.error).toHaveBeenCalledWith('Only 3 Whey left');
    expect(within(line('Whey')).getByRole('textbox', { name: 'Quantity · Whey' })).toHaveValue('3');
    expect(screen.getByRole('searchbox', { name: 'Scan or search a product…' })).toHaveFocus();
  });

  it('adds the best match on Enter, clears the box, and tells a code nobody has', async () => {
    catalogue = [product({ id: 'p1', name: 'Mineral water', sku: '6130000000017', price: 50 }), product({ id: 'p2', name: 'Water bottle', price: 900 })];
    const user = userEvent.setup();
    render_page();
    const search = await screen.findByRole('searchbox', { name: 'Scan or search a product…' });
    await waitFor(() => expect(search).toHaveFocus());
    await user.type(search, 'wat{Enter}');
    expect(search).toHaveValue('');
    expect(line('Water bottle')).toBeInTheDocument();
    await user.type(search, 'zzz{Enter}');
    expect(toasts.error).toHaveBeenCalledWith('No product has the code zzz', { action: undefined });
  });

  it('adds a scanned code, tells an unknown one, and holds scans while the payment is open', async () => {
    catalogue = [product({ sku: '6130000000017' })];
    const user = userEvent.setup();
    render_page();
    const search = await screen.findByRole('searchbox', { name: 'Scan or search a product…' });
    await waitFor(() => expect(search).toHaveFocus());
    scanner_types('6130000000017');
    expect(within(line('Whey')).getByRole('textbox', { name: 'Quantity · Whey' })).toHaveValue('1');
    expect(search).toHaveValue('');
    scanner_types('99999999');
    expect(toasts.error).toHaveBeenCalledWith('No product has the code 99999999', { action: undefined });

    await user.keyboard('{F9}');
    await screen.findByRole('dialog', { name: 'Payment' });
    scanner_types('6130000000017');
    expect(toasts.info).toHaveBeenCalledWith('Finish the payment first, then scan the next product.');
    expect(get_cart(TEST_GYM).lines).toEqual([{ productId: 'p1', quantity: 1 }]);
  });

  it('sells a weighed product by the money asked for, and refuses more than the shelf holds', async () => {
    catalogue = [product({ id: 'n', name: 'Almonds', unit: 'kg', price: 3000, stock: 500 })];
    const user = userEvent.setup();
    render_page();
    await user.click(await screen.findByRole('button', { name: /Almonds/ }));
    let dialog = within(await screen.findByRole('dialog', { name: 'Almonds' }));
    await user.click(dialog.getByRole('button', { name: 'Amount' }));
    await user.type(dialog.getByLabelText('Amount to sell'), '1000');
    expect(dialog.getByRole('status')).toHaveTextContent('Weigh 333 g');
    expect(dialog.getByRole('status')).toHaveTextContent('999 DA');
    await user.click(dialog.getByRole('button', { name: 'Add' }));
    expect(within(line('Almonds')).getByRole('button', { name: 'Change the weight of Almonds' })).toHaveTextContent('333 g');

    await user.click(tile(/Almonds/));
    dialog = within(await screen.findByRole('dialog', { name: 'Almonds' }));
    await user.type(dialog.getByLabelText('Weight (g)'), '200');
    expect(dialog.getByRole('alert')).toHaveTextContent('Not that much on the shelf: 167 g left.');
    expect(dialog.getByRole('button', { name: 'Add' })).toBeDisabled();
  });
});

describe('the payment', () => {
  it.each([
    { typed: '500', amount_paid: 500, button: 'Complete · 1,500 DA on credit' },
    { typed: '', amount_paid: null, button: 'Complete sale' },
  ])('a member paying "$typed" of 2000 sends amount_paid $amount_paid', async ({ typed, amount_paid, button }) => {
    const user = userEvent.setup();
    render_page(['sell_products', 'record_attendance']);
    await user.click(await screen.findByRole('button', { name: /Whey/ }));
    await user.type(screen.getByRole('searchbox', { name: 'Sell to a member (optional)…' }), 'Ka');
    await user.click(await screen.findByRole('button', { name: /Karim Benali/ }));
    const dialog = await open_payment(user);
    await user.click(dialog.getByRole('button', { name: 'Card (CIB/Edahabia)' }));
    if (typed) await user.type(dialog.getByLabelText('Paid now by Karim Benali'), typed);
    await user.click(dialog.getByRole('button', { name: button }));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0].body).toEqual({
      items: [{ product_id: 'p1', quantity: 1 }],
      discount: null,
      gym_member_id: '7',
      amount_paid,
      payment_method: 'card',
      cash_received: null,
      note: null,
    });
    expect(toasts.success).toHaveBeenCalledWith('Sale #12 recorded');
    await waitFor(() => expect(printing.print_after_sale).toHaveBeenCalledWith(expect.any(Array), false));
  });

  it('stops short cash before sending, then records the sale with its change and empties the cart even when the receipt fails', async () => {
    answer = () => HttpResponse.json({ data: order({ cash_received: 2500 }) }, { status: 201 });
    printing.print_after_sale.mockResolvedValue("The sale is saved, but the receipt didn't print: no paper");
    const user = userEvent.setup();
    render_page();
    await user.click(await screen.findByRole('button', { name: /Whey/ }));
    const dialog = await open_payment(user);
    const received = dialog.getByLabelText('Cash received');
    expect(received).toHaveFocus();
    await user.type(received, '1500');
    expect(dialog.getByText('Missing').parentElement).toHaveTextContent('500 DA');
    await human_pause();
    await user.keyboard('{Enter}');
    expect(toasts.error).toHaveBeenCalledWith('The cash received is less than the amount to pay.');
    expect(sent).toHaveLength(0);

    await user.click(dialog.getByRole('button', { name: '2,500 DA' }));
    expect(dialog.getByText('Change').parentElement).toHaveTextContent('500 DA');
    await user.click(dialog.getByRole('button', { name: 'Complete sale' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent[0].body).toMatchObject({ payment_method: 'cash', cash_received: 2500, amount_paid: null });
    expect(screen.getByText('Sale #12 recorded')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reprint' })).toBeInTheDocument();
    expect(screen.queryByRole('listitem', { name: 'Whey' })).not.toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('searchbox', { name: 'Scan or search a product…' })).toHaveFocus());
    // A cash sale asks for the drawer; the printing failure only warns.
    expect(printing.print_after_sale).toHaveBeenCalledWith(expect.any(Array), true);
    await waitFor(() => expect(toasts.warning).toHaveBeenCalledTimes(1));
  });

  it('retries a failed sale under the same key and takes a new key once the cart changed', async () => {
    answer = () => HttpResponse.json({ message: 'The gym server did not answer in time.' }, { status: 503 });
    const user = userEvent.setup();
    render_page();
    await user.click(await screen.findByRole('button', { name: /Whey/ }));
    let dialog = await open_payment(user);
    const complete = dialog.getByRole('button', { name: 'Complete sale' });
    await user.click(complete);
    await waitFor(() => expect(toasts.error).toHaveBeenCalledTimes(1));
    await user.click(complete);
    await waitFor(() => expect(sent).toHaveLength(2));
    expect(sent[1].key).toBe(sent[0].key);
    expect(sent[0].key).toBeTruthy();

    await user.click(dialog.getByRole('button', { name: 'Cancel' }));
    await user.click(within(line('Whey')).getByRole('button', { name: 'One more' }));
    dialog = await open_payment(user);
    await user.click(dialog.getByRole('button', { name: 'Complete sale' }));
    await waitFor(() => expect(sent).toHaveLength(3));
    expect(sent[2].body.items).toEqual([{ product_id: 'p1', quantity: 2 }]);
    expect(sent[2].key).not.toBe(sent[0].key);
  });

  it('offers the discount and line prices to shop managers only', async () => {
    const user = userEvent.setup();
    render_page(['sell_products', 'manage_shop']);
    await user.click(await screen.findByRole('button', { name: /Whey/ }));
    await user.click(tile(/Whey/));
    const price = within(line('Whey')).getByRole('textbox', { name: 'Unit price · Whey' });
    await user.clear(price);
    await user.type(price, '1500');
    await human_pause();
    await user.keyboard('{Enter}');
    const dialog = await open_payment(user);
    await user.click(dialog.getByRole('button', { name: '%' }));
    await user.type(dialog.getByLabelText('Discount'), '10');
    expect(dialog.getByText('Discount 300 DA')).toBeInTheDocument();
    await user.click(dialog.getByRole('button', { name: 'Card (CIB/Edahabia)' }));
    await user.click(dialog.getByRole('button', { name: 'Complete sale' }));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0].body).toMatchObject({ items: [{ product_id: 'p1', quantity: 2, unit_price: 1500 }], discount: 300 });
  });

  it('in Arabic writes the dinar as دج on the display and the discount switch, and counts products and pieces each in its own form', async () => {
    await act(() => change_language('ar'));
    try {
      const user = userEvent.setup();
      render_page(['sell_products', 'manage_shop']);
      const whey = await screen.findByRole('button', { name: /Whey/ });
      await user.click(whey);
      await user.click(whey);
      const display = screen.getByTestId('lcd-digits').closest('section') as HTMLElement;
      expect(screen.getByTestId('lcd-digits').parentElement?.nextElementSibling).toHaveTextContent(/^دج$/);
      expect(display).toHaveTextContent('منتج واحد · قطعتان');
      expect(display).not.toHaveTextContent('DA');

      await user.click(screen.getByRole('button', { name: /^الدفع/ }));
      const dialog = within(await screen.findByRole('dialog', { name: 'الدفع' }));
      expect(dialog.getByRole('button', { name: 'دج', pressed: true })).toBeInTheDocument();
      expect(dialog.getByText('منتج واحد · قطعتان')).toBeInTheDocument();
    } finally {
      await act(() => change_language('en'));
    }
  });

  it('keeps prices locked for the desk', async () => {
    const user = userEvent.setup();
    render_page();
    await user.click(await screen.findByRole('button', { name: /Whey/ }));
    expect(within(line('Whey')).queryByRole('textbox', { name: 'Unit price · Whey' })).not.toBeInTheDocument();
    expect(within(line('Whey')).getByTitle('Only shop managers can change prices')).toHaveTextContent('2,000 DA');
    const dialog = await open_payment(user);
    expect(dialog.queryByLabelText('Discount')).not.toBeInTheDocument();
  });
});
