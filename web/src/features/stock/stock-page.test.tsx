import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { format_money } from '@/lib/format';
import type { Product } from '@/lib/shop/types';
import { reader_swipe } from '@/testing/card-swipe';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import StockPage from './components/stock-page';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

function product(patch: Partial<Product>): Product {
  return { id: 'p1', name: 'Water 1.5 L', sku: null, category: 'drinks', unit: 'piece', price: 50, cost_price: 30, stock: 10, is_active: true, ...patch };
}

let catalogue: Product[];
let posted: { path: string; body: Record<string, unknown> }[];
let purchase_answer: () => Response;
let count_answer: () => Response;

beforeEach(() => {
  Object.values(toasts).forEach((fn) => fn.mockClear());
  catalogue = [product({})];
  posted = [];
  purchase_answer = () => HttpResponse.json({ data: { number: 7 } }, { status: 201 });
  count_answer = () => HttpResponse.json({ data: { changed: 0 } });
  const record = async (request: Request) => {
    posted.push({ path: new URL(request.url).pathname, body: (await request.json()) as Record<string, unknown> });
  };
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${TEST_GYM}/shop/products`), () => HttpResponse.json({ data: catalogue })),
    http.get(api_url(`/gyms/${TEST_GYM}/shop/suppliers`), () =>
      HttpResponse.json({ data: [{ id: 's1', name: 'ACME FOOD', phone: null, note: null, purchases_count: 3 }] }),
    ),
    http.get(api_url(`/gyms/${TEST_GYM}/shop/purchases`), () => HttpResponse.json({ data: [], meta: { current_page: 1, last_page: 1, per_page: 20, total: 0 } })),
    http.post(api_url(`/gyms/${TEST_GYM}/shop/purchases`), async ({ request }) => {
      await record(request);
      return purchase_answer();
    }),
    http.post(api_url(`/gyms/${TEST_GYM}/shop/stock-count`), async ({ request }) => {
      await record(request);
      return count_answer();
    }),
  );
});

function render_page(search = '') {
  return render_in_test_gym(<StockPage />, {
    abilities: ['manage_shop'],
    role: 'manager',
    paths: ['/g/:gymId/shop/stock'],
    path: `/g/${TEST_GYM}/shop/stock${search}`,
  });
}

const picker = () => screen.findByRole('combobox', { name: 'Scan or search a product…' });
const receive_button = () => screen.getByRole('button', { name: 'Receive goods' });

/**
 * Puts text in a field as a person would: typed at full speed, a name would
 * read as a barcode scan, so it is pasted.
 */
async function fill(user: ReturnType<typeof userEvent.setup>, field: HTMLElement, text: string, { enter = false } = {}) {
  await user.click(field);
  await user.paste(text);
  if (enter) await user.keyboard('{Enter}');
}

describe('the tabs', () => {
  it.each([
    ['', 'Receive goods'],
    ['?tab=nonsense', 'Receive goods'],
    ['?tab=count', 'Stock count'],
    ['?tab=purchases', 'Deliveries'],
  ])('"%s" shows %s', async (search, label) => {
    render_page(search);
    expect(await screen.findByRole('tab', { name: label })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tabpanel', { name: label })).toBeInTheDocument();
  });

  it('changes the tab in place, without a new history entry', async () => {
    const user = userEvent.setup();
    const { router } = render_page();
    await picker();
    await user.click(screen.getByRole('tab', { name: 'Suppliers' }));
    expect(router.state.location.search).toBe('?tab=suppliers');
    expect(router.state.historyAction).toBe('REPLACE');
    expect(await screen.findByText('ACME FOOD')).toBeInTheDocument();
  });
});

describe('receiving goods', () => {
  it('shows 3000 for 1.5 kg at 2000 per kg, sends 1500 g and the known supplier typed in lower case, then shows the deliveries', async () => {
    catalogue = [product({ id: 'w1', name: 'Loose whey', unit: 'kg', price: 3500, cost_price: 2000, stock: 500 })];
    const user = userEvent.setup();
    const { router } = render_page('?tab=receive');
    const search = await picker();
    await waitFor(() => expect(search).toHaveFocus());
    await fill(user, search, 'whey', { enter: true });
    expect(search).toHaveValue('');
    expect(search).toHaveFocus();

    const quantity = screen.getByRole('textbox', { name: 'Quantity · Loose whey' });
    expect(screen.getByRole('spinbutton', { name: 'Cost per kg · Loose whey' })).toHaveValue(2000);
    await user.clear(quantity);
    await user.type(quantity, '1.5');
    const row = quantity.closest('tr')!;
    expect(within(row).getByText(format_money(3000, 'DZD'))).toBeInTheDocument();
    expect(within(row).getByText('500 g in stock → 2 kg')).toBeInTheDocument();

    await fill(user, screen.getByRole('combobox', { name: 'Supplier' }), 'acme food ');
    await user.click(receive_button());

    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith('Delivery #7 received'));
    expect(posted).toEqual([
      {
        path: `/api/v1/gyms/${TEST_GYM}/shop/purchases`,
        body: { supplier_id: 's1', supplier_name: null, note: null, items: [{ product_id: 'w1', quantity: 1500, unit_cost: 2000, expires_on: null }] },
      },
    ]);
    expect(router.state.location.search).toBe('?tab=purchases');
    expect(await screen.findByText('No deliveries yet')).toBeInTheDocument();
  });

  it('sends a new supplier by its name, and keeps the lines after a refusal', async () => {
    purchase_answer = () => HttpResponse.json({ message: 'The delivery could not be recorded.' }, { status: 422 });
    const user = userEvent.setup();
    render_page();
    await fill(user, await picker(), 'water', { enter: true });
    await fill(user, await picker(), 'water', { enter: true });
    expect(screen.getByRole('textbox', { name: 'Quantity · Water 1.5 L' })).toHaveValue('2');
    await fill(user, screen.getByRole('combobox', { name: 'Supplier' }), ' Atlas Nutrition ');
    await fill(user, screen.getByPlaceholderText('Invoice number, remarks…'), 'Invoice 118');
    await user.click(receive_button());

    await waitFor(() => expect(toasts.error).toHaveBeenCalledTimes(1));
    expect(posted[0].body).toMatchObject({ supplier_id: null, supplier_name: 'Atlas Nutrition', note: 'Invoice 118', items: [{ quantity: 2, unit_cost: 30 }] });
    expect(screen.getByRole('textbox', { name: 'Quantity · Water 1.5 L' })).toHaveValue('2');
    expect(screen.getByPlaceholderText('Invoice number, remarks…')).toHaveValue('Invoice 118');
  });

  it('is enabled with a line whose quantity reads above 0 only', async () => {
    const user = userEvent.setup();
    render_page();
    await picker();
    expect(receive_button()).toBeDisabled();
    await fill(user, await picker(), 'water', { enter: true });
    expect(receive_button()).toBeEnabled();
    const quantity = screen.getByRole('textbox', { name: 'Quantity · Water 1.5 L' });
    for (const [typed, enabled] of [
      ['0', false],
      ['1.5', false],
      ['3', true],
    ] as const) {
      await user.clear(quantity);
      await user.type(quantity, typed);
      expect(receive_button().hasAttribute('disabled')).toBe(!enabled);
    }
    await user.click(screen.getByRole('button', { name: 'Remove · Water 1.5 L' }));
    expect(receive_button()).toBeDisabled();
  });

  it('takes a scanned code and tells an unknown one', async () => {
    catalogue = [product({ sku: '6130000000017' })];
    render_page();
    await picker();
    reader_swipe('6130000000017');
    expect(await screen.findByRole('textbox', { name: 'Quantity · Water 1.5 L' })).toHaveValue('1');
    reader_swipe('99999999');
    expect(toasts.error).toHaveBeenCalledWith('No product has the code 99999999');
  });
});

describe('the stock count', () => {
  beforeEach(() => {
    catalogue = [
      product({ id: 'p1', name: 'Water 1.5 L', sku: '6130000000017', stock: 10 }),
      product({ id: 'w1', name: 'Loose whey', sku: '6130000000024', unit: 'kg', stock: 1500, cost_price: 2000 }),
      product({ id: 'off', name: 'Old bar', stock: 3, is_active: false }),
      product({ id: 'free', name: 'Towel rental', stock: null }),
    ];
  });

  it('counts one more per scan of a piece product and puts a weighed product’s input in focus', async () => {
    render_page('?tab=count');
    const water = await screen.findByRole('textbox', { name: 'Counted · Water 1.5 L' });
    expect(screen.queryByRole('textbox', { name: 'Counted · Old bar' })).toBeNull();
    expect(screen.queryByRole('textbox', { name: 'Counted · Towel rental' })).toBeNull();

    for (let i = 0; i < 3; i++) reader_swipe('6130000000017');
    await waitFor(() => expect(water).toHaveValue('3'));
    expect(water.closest('tr')).toHaveAttribute('data-highlighted', 'true');
    expect(within(water.closest('tr')!).getByText('-7')).toBeInTheDocument();

    reader_swipe('6130000000024');
    const whey = screen.getByRole('textbox', { name: 'Counted · Loose whey' });
    await waitFor(() => expect(whey).toHaveFocus());
    expect(whey).toHaveValue('');
    await waitFor(() => expect(water.closest('tr')).not.toHaveAttribute('data-highlighted'), { timeout: 2000 });
  });

  it('sends a product counted at its expected stock and reports 0 corrected', async () => {
    const user = userEvent.setup();
    render_page('?tab=count');
    const save = await screen.findByRole('button', { name: 'Save the count' });
    expect(save).toBeDisabled();
    const water = screen.getByRole('textbox', { name: 'Counted · Water 1.5 L' });
    await user.type(water, '10');
    expect(within(water.closest('tr')!).getByText('✓')).toBeInTheDocument();
    expect(screen.getByText('1 / 2')).toBeInTheDocument();

    await user.click(save);
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('Set 1 product to what you counted?')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Save the count' }));

    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith('Count saved: 0 products corrected'));
    expect(posted).toEqual([{ path: `/api/v1/gyms/${TEST_GYM}/shop/stock-count`, body: { note: null, items: [{ product_id: 'p1', counted: 10 }] } }]);
    await waitFor(() => expect(water).toHaveValue(''));
  });

  it('sums the differences by unit and at cost', async () => {
    const user = userEvent.setup();
    render_page('?tab=count');
    await user.type(await screen.findByRole('textbox', { name: 'Counted · Water 1.5 L' }), '12');
    expect(screen.queryByText('Weight difference')).toBeNull();
    await user.type(screen.getByRole('textbox', { name: 'Counted · Loose whey' }), '1,25');
    const tile = (label: string) => screen.getByText(label).parentElement!.parentElement!;
    expect(tile('Products off')).toHaveTextContent('2');
    expect(tile('Units difference')).toHaveTextContent('+2');
    expect(tile('Weight difference')).toHaveTextContent('-250 g');
    // 2 × 30 − 0.25 kg × 2000
    expect(tile('Value difference')).toHaveTextContent(format_money(-440, 'DZD'));
  });
});

describe('the history', () => {
  it('filters by reason from the first page and shows the product of each change', async () => {
    const asked: string[] = [];
    server.use(
      http.get(api_url(`/gyms/${TEST_GYM}/shop/movements`), ({ request }) => {
        asked.push(new URL(request.url).search);
        const movement = {
          id: 'm1',
          created_at: '2026-12-16T09:00:00Z',
          product: { id: 'p1', name: 'Water 1.5 L', unit: 'piece' },
          reason: 'sale',
          change: -2,
          stock_after: 8,
          order: null,
          purchase: null,
          note: null,
          user: { name: 'Samia' },
        };
        return HttpResponse.json({ data: [movement], meta: { current_page: 1, last_page: 3, per_page: 20, total: 41 } });
      }),
    );
    const user = userEvent.setup();
    render_page('?tab=history');
    expect(await screen.findByText('Water 1.5 L')).toBeInTheDocument();
    expect(screen.getByText('History: 41')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /^2 \// }));
    await waitFor(() => expect(asked).toContain('?page=2'));
    await user.selectOptions(screen.getByRole('combobox', { name: 'Reason' }), 'damaged');
    await waitFor(() => expect(asked.at(-1)).toBe('?reason=damaged&page=1'));
  });
});

describe('the suppliers', () => {
  it('adds a supplier with its trimmed name, and deletes one after asking', async () => {
    const writes: { method: string; path: string; body: unknown }[] = [];
    server.use(
      http.post(api_url(`/gyms/${TEST_GYM}/shop/suppliers`), async ({ request }) => {
        writes.push({ method: 'POST', path: new URL(request.url).pathname, body: await request.json() });
        return HttpResponse.json({ data: { id: 's2' } }, { status: 201 });
      }),
      http.delete(api_url(`/gyms/${TEST_GYM}/shop/suppliers/:id`), ({ request }) => {
        writes.push({ method: 'DELETE', path: new URL(request.url).pathname, body: null });
        return new HttpResponse(null, { status: 204 });
      }),
    );
    const user = userEvent.setup();
    render_page('?tab=suppliers');
    expect(await screen.findByText('ACME FOOD')).toBeInTheDocument();
    expect(screen.getByRole('row', { name: /ACME FOOD/ })).toHaveTextContent('—');

    await user.click(screen.getByRole('button', { name: 'New supplier' }));
    const dialog = within(await screen.findByRole('dialog', { name: 'New supplier' }));
    expect(dialog.getByRole('button', { name: 'Save' })).toBeDisabled();
    await fill(user, dialog.getByRole('textbox', { name: 'Supplier' }), '  Atlas Nutrition ');
    await user.click(dialog.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(writes).toEqual([{ method: 'POST', path: `/api/v1/gyms/${TEST_GYM}/shop/suppliers`, body: { name: 'Atlas Nutrition', phone: null, note: null } }]);
    expect(toasts.success).not.toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: 'Delete · ACME FOOD' }));
    const question = within(await screen.findByRole('dialog'));
    expect(question.getByText('Delete ACME FOOD? Past deliveries keep their name.')).toBeInTheDocument();
    await user.click(question.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(writes.at(-1)).toEqual({ method: 'DELETE', path: `/api/v1/gyms/${TEST_GYM}/shop/suppliers/s1`, body: null }));
  });
});
