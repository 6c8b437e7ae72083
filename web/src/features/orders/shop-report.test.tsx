import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { describe, expect, it } from 'vitest';
import { gym_today } from '@/lib/format';
import { preset_range } from '@/lib/periods';
import { api_url, server } from '@/testing/server';
import type { ShopReport } from './api';
import ShopReportPage from './components/shop-report-page';
import { render_page } from './test-kit';

const REPORT = api_url('/gyms/4/shop/report');

/** December so far: 12 sales, two sellers, cash and card, a weighed best seller and one product without a cost. */
function report(patch: Partial<ShopReport> = {}): ShopReport {
  return {
    sales: { revenue: 48000, count: 12, profit: 12000, margin: 25, average: 4000, items: 30, discounts: 1500, refunds: 900, revenue_without_cost: 2000 },
    chart: [
      { date: '2026-12-01', revenue: 20000, profit: 5000, sales: 5 },
      { date: '2026-12-02', revenue: 28000, profit: 7000, sales: 7 },
    ],
    by_staff: [
      { name: 'Samia', sales: 8, revenue: 36000 },
      { name: 'Karim', sales: 4, revenue: 12000 },
    ],
    by_method: [
      { method: 'cash', amount: 30000, count: 9 },
      { method: 'card', amount: 10000, count: 3 },
    ],
    top_products: [
      { product_id: 'p1', name: 'Whey 2 kg', quantity: 6, unit: 'piece', revenue: 30000, profit: 9000, cost_known: true },
      { product_id: 'p2', name: 'Oats', quantity: 2500, unit: 'kg', revenue: 3000, profit: 0, cost_known: false },
    ],
    stock: {
      value_at_cost: 150000,
      value_at_price: 210000,
      units: 84,
      grams: 12500,
      without_cost: 2,
      low: [
        { id: 'p3', name: 'Protein bar', stock: 0, unit: 'piece' },
        { id: 'p2', name: 'Oats', stock: 750, unit: 'kg' },
      ],
      expiring: [
        { id: 'p4', name: 'Old drink', stock: 3, unit: 'piece', expires_on: '2020-01-01' },
        { id: 'p5', name: 'Yogurt', stock: 10, unit: 'piece', expires_on: '2099-06-15' },
      ],
      slow: [],
    },
    purchases: { total: 40000, count: 3 },
    losses: { value: 1200, items: 4 },
    ...patch,
  };
}

function serve_report(answer: ShopReport = report()) {
  const asked: Record<string, string>[] = [];
  server.use(
    http.get(REPORT, ({ request }) => {
      asked.push(Object.fromEntries(new URL(request.url).searchParams));
      return HttpResponse.json({ data: answer });
    }),
  );
  return asked;
}

const open_report = () => render_page(<ShopReportPage />, { path: '/g/4/shop/report', pattern: '/g/:gymId/shop/report', abilities: ['view_reports'] });

describe('the shop report', () => {
  it('asks this month first, and asks nothing for a start after the end', async () => {
    const asked = serve_report();
    open_report();
    expect(await screen.findByText('48,000 DA')).toBeInTheDocument();
    expect(asked).toEqual([preset_range('thisMonth', gym_today(null))]);
    expect(screen.getByRole('button', { name: 'This month' })).toHaveAttribute('aria-pressed', 'true');

    fireEvent.change(screen.getByLabelText('From'), { target: { value: '2099-01-01' } });
    expect(await screen.findByText('Choose a start date before the end date.')).toBeInTheDocument();
    expect(screen.queryByText('48,000 DA')).toBeNull();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(asked).toHaveLength(1);
  });

  it('shows the figures, the shares, the best sellers and the stock lists of the answer', async () => {
    serve_report();
    open_report();
    await screen.findByText('48,000 DA');

    expect(screen.getByText('12 sales')).toBeInTheDocument();
    expect(screen.getByText('Margin 25%')).toBeInTheDocument();
    expect(screen.getByText('30 items sold')).toBeInTheDocument();
    expect(screen.getByText('900 DA refunded')).toBeInTheDocument();
    expect(screen.getByText('2,000 DA of sales are of products without a cost price: they are not in the profit.')).toBeInTheDocument();

    expect(screen.getByRole('meter', { name: '\u2068Samia\u2069 · 8' })).toHaveAttribute('aria-valuenow', '75');
    expect(screen.getByRole('meter', { name: 'Card (CIB/Edahabia)' })).toHaveAttribute('aria-valuenow', '25');

    const best = within(screen.getByRole('list', { name: 'Best sellers' })).getAllByRole('listitem');
    expect(best[0]).toHaveTextContent('1.Whey 2 kg6 sold30,000 DA9,000 DA');
    expect(best[1]).toHaveTextContent('2.Oats2.5 kg sold3,000 DAno cost');

    expect(screen.getByText('84 · 12.5 kg')).toBeInTheDocument();
    expect(screen.getByText('2 products without a cost price')).toBeInTheDocument();
    expect(screen.getByText('210,000 DA at selling price')).toBeInTheDocument();
    expect(screen.getByText('3 deliveries in the period')).toBeInTheDocument();
    expect(screen.getByText('4 items damaged, expired or missing')).toBeInTheDocument();

    const low = within(screen.getByRole('list', { name: 'To reorder' }));
    expect(low.getAllByRole('listitem')[0]).toHaveTextContent('Out of stock');
    expect(low.getAllByRole('listitem')[1]).toHaveTextContent('750 g left');
    const expiring = within(screen.getByRole('list', { name: 'Expiring within 30 days' })).getAllByRole('listitem');
    expect(expiring[0]).toHaveTextContent('Expired');
    expect(expiring[1]).toHaveTextContent('15 Jun 2099');
    expect(screen.getByText('Everything in stock sold at least once.')).toBeInTheDocument();
  });

  it('says when the costs are missing and when nothing sold', async () => {
    const empty = report();
    serve_report({ ...empty, sales: { ...empty.sales, margin: null, revenue_without_cost: 0 }, top_products: [], by_staff: [] });
    open_report();
    expect(await screen.findByText('Add cost prices to see it')).toBeInTheDocument();
    expect(screen.queryByText(/are not in the profit/)).toBeNull();
    expect(screen.getAllByText('Nothing in this period')).toHaveLength(2);
  });

  it('switches the chart between revenue, profit and sales', async () => {
    serve_report();
    open_report();
    await screen.findByText('48,000 DA');
    const chart = screen.getByRole('group', { name: 'Over the period' });
    await userEvent.click(within(chart).getByRole('button', { name: 'Sales' }));
    expect(within(chart).getByRole('button', { name: 'Sales' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('img', { name: 'Over the period · Sales' })).toBeInTheDocument();
  });

  it('shows the message of a failed report', async () => {
    server.use(http.get(REPORT, () => HttpResponse.json({ message: 'The period is too long.' }, { status: 422 })));
    open_report();
    expect(await screen.findByText('The period is too long.')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Retry' })).toBeInTheDocument());
  });
});
