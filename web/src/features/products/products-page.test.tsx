import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { describe, expect, it } from 'vitest';
import { format_money } from '@/lib/format';
import type { Product, StockMovement } from '@/lib/shop/types';
import { api_url, server } from '@/testing/server';
import ProductsPage from './components/products-page';
import { GYM, in_days, product, render_in_gym } from './test-kit';

function serve(list: Product[]) {
  server.use(http.get(api_url(`/gyms/${GYM}/shop/products`), () => HttpResponse.json({ data: list })));
}

const CATALOGUE = [
  product({ id: 'nuts', name: 'Mixed nuts', unit: 'kg', stock: 1500, cost_price: 2000, price: 3000, category: 'snacks' }),
  product({ id: 'bar', name: 'Protein bar', sku: 'BAR-1', stock: 2, low_stock: true, low_stock_at: 3, cost_price: 150, price: 250, category: 'snacks' }),
  product({ id: 'water', name: 'Water 50 cl', stock: 0, price: 50, category: 'drinks', expires_on: in_days(10) }),
  product({ id: 'shaker', name: 'Shaker', stock: null, price: 800, cost_price: 400, category: 'accessories' }),
  product({ id: 'old', name: 'Old tee', stock: 4, price: 1500, is_active: false, category: 'apparel' }),
];

describe('products page', () => {
  it('shows the stock figures, filters by tab, category and text', async () => {
    serve(CATALOGUE);
    render_in_gym(<ProductsPage />);

    expect(await screen.findByText('Products for sale')).toBeInTheDocument();
    expect(screen.getByText('2 units in stock · 1.5 kg')).toBeInTheDocument();
    // 1.5 kg × 2000 + 2 × 150 + 0
    const money = (amount: number) => (_: string, node: Element | null) => node?.tagName === 'DIV' && node.textContent === format_money(amount, 'DZD');
    expect(screen.getByText(money(3300))).toBeInTheDocument();
    // 1.5 kg × 3000 + 2 × 250 + 0 × 50 + the uncounted shaker left out
    expect(screen.getByText(`${format_money(5000, 'DZD')} at selling price`)).toBeInTheDocument();
    expect(screen.getByText('1 out of stock')).toBeInTheDocument();

    const tabs = screen.getAllByRole('tab').map((tab) => tab.textContent);
    expect(tabs).toEqual(['All · 5', 'Low stock · 1', 'Out of stock · 1', 'Hidden · 1']);

    const rows = () =>
      screen
        .getAllByRole('row')
        .slice(1)
        .map((row) => within(row).getAllByRole('cell')[0].textContent ?? '');
    const bar_row = screen.getAllByRole('row').find((row) => row.textContent?.includes('Protein bar'))!;
    expect(within(bar_row).getByText('40%')).toBeInTheDocument();
    expect(within(bar_row).getByText('Low stock')).toBeInTheDocument();
    const shaker_row = screen.getAllByRole('row').find((row) => row.textContent?.includes('Shaker'))!;
    expect(within(shaker_row).getByText('Stock not counted')).toBeInTheDocument();
    expect(within(shaker_row).queryByRole('button', { name: 'Adjust stock' })).not.toBeInTheDocument();

    await userEvent.click(screen.getByRole('tab', { name: 'Out of stock · 1' }));
    expect(rows()).toHaveLength(1);
    expect(rows()[0]).toContain('Water 50 cl');
    expect(rows()[0]).not.toContain('Expires');

    await userEvent.click(screen.getByRole('tab', { name: 'All · 5' }));
    await userEvent.click(screen.getByRole('button', { name: 'Snacks' }));
    expect(rows()).toHaveLength(2);
    await userEvent.click(screen.getByRole('searchbox'));
    await userEvent.paste('bar-1');
    expect(rows()).toHaveLength(1);
    await userEvent.paste('x');
    expect(screen.getByText('No product matches')).toBeInTheDocument();
  });

  it('offers a first product on an empty catalogue', async () => {
    serve([]);
    render_in_gym(<ProductsPage />);
    expect(await screen.findByText('No products yet')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'New product' })).toHaveLength(2);
    expect(screen.getByRole('link', { name: 'Stock count' })).toHaveAttribute('href', `/g/${GYM}/shop/stock?tab=count`);
  });

  it('pages one product’s stock history', async () => {
    serve(CATALOGUE);
    const asked: string[] = [];
    const movement = (id: string, patch: Partial<StockMovement> = {}): StockMovement => ({
      id,
      created_at: '2026-12-15T10:00:00Z',
      product: { id: 'bar', name: 'Protein bar', unit: 'piece' },
      reason: 'sale',
      change: -1,
      stock_after: 2,
      order: { id: 'o1', number: 41 },
      purchase: null,
      note: null,
      user: { name: 'Nadia' },
      ...patch,
    });
    server.use(
      http.get(api_url(`/gyms/${GYM}/shop/movements`), ({ request }) => {
        const params = new URL(request.url).searchParams;
        asked.push(`${params.get('product_id')}:${params.get('page')}`);
        const page = Number(params.get('page'));
        const data = page === 1 ? [movement('m1')] : [movement('m2', { reason: 'purchase', change: 12, stock_after: 3, order: null, purchase: { number: 7 } })];
        return HttpResponse.json({ data, meta: { current_page: page, last_page: 2, per_page: 20, total: 21 } });
      }),
    );
    render_in_gym(<ProductsPage />);
    const bar_row = (await screen.findAllByRole('row')).find((row) => row.textContent?.includes('Protein bar'))!;
    await userEvent.click(within(bar_row).getByRole('button', { name: 'Stock history' }));

    const dialog = await screen.findByRole('dialog', { name: 'Stock history · Protein bar' });
    expect(await within(dialog).findByRole('link', { name: '#41' })).toHaveAttribute('href', `/g/${GYM}/shop/orders?number=41`);
    expect(within(dialog).getByText('-1')).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: /^2 \// }));
    expect(await within(dialog).findByText('Delivery #7')).toBeInTheDocument();
    expect(within(dialog).getByText('+12')).toBeInTheDocument();
    await waitFor(() => expect(asked).toEqual(['bar:1', 'bar:2']));
  });
});
