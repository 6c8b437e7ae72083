import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Order } from '@/lib/shop/types';
import OrdersPage from './components/orders-page';
import { app_order, item, order, render_page, serve_orders, serve_post } from './test-kit';

const printer = vi.hoisted(() => ({
  after: vi.fn<(lines: unknown, cash: boolean) => Promise<string | null>>(),
  print: vi.fn<(lines: unknown) => Promise<string | null>>(),
}));

vi.mock('@/lib/receipts', async (original) => ({
  ...(await original<typeof import('@/lib/receipts')>()),
  print_after_sale: printer.after,
  print_receipt: printer.print,
}));

beforeEach(() => {
  printer.after.mockReset().mockResolvedValue(null);
  printer.print.mockReset().mockResolvedValue(null);
});

function open_orders(path = '/g/4/shop/orders', abilities?: Parameters<typeof render_page>[1]['abilities']) {
  return render_page(<OrdersPage />, { path, pattern: '/g/:gymId/shop/orders', abilities });
}

const row_of = async (number: number) => (await screen.findByText(`#${number}`)).closest('tr') as HTMLElement;

describe('the list', () => {
  it('filters on the sale number of a link and asks the server for it', async () => {
    const asked = serve_orders({ completed: [order({ number: 41 })] });
    open_orders('/g/4/shop/orders?number=41');

    expect(await screen.findByText('#41')).toBeInTheDocument();
    expect(screen.getByLabelText('Sale #')).toHaveValue('41');
    const sales = asked.filter((params) => params.get('status') === 'completed');
    expect(sales.map((params) => Object.fromEntries(params))).toEqual([{ status: 'completed', page: '1', number: '41' }]);
  });

  it('opens the app orders from the link, and a tab change clears the query and asks page 1', async () => {
    const asked = serve_orders({ pending: [app_order()], completed: [order()] }, 3);
    const { router } = open_orders('/g/4/shop/orders?tab=pending&number=7');

    expect(await screen.findByRole('tab', { name: /App orders/ })).toHaveAttribute('aria-selected', 'true');
    await waitFor(() => expect(screen.getByRole('tab', { name: /App orders/ })).toHaveTextContent('App orders3'));
    expect(await screen.findByText('#7')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('tab', { name: 'Sales' }));
    expect(await screen.findByText('#42')).toBeInTheDocument();
    expect(router.state.location.search).toBe('');
    expect(screen.getByLabelText('Sale #')).toHaveValue('7');
    const sales = asked.filter((params) => params.get('status') === 'completed');
    expect(sales.map((params) => Object.fromEntries(params))).toEqual([{ status: 'completed', page: '1', number: '7' }]);
  });

  it('clears both filters with one button', async () => {
    const asked = serve_orders({ completed: [order()] });
    open_orders('/g/4/shop/orders?number=41');
    await screen.findByText('#42');
    await userEvent.type(screen.getByLabelText('Date'), '2026-12-15');
    await waitFor(() => expect(asked.at(-1)?.get('date')).toBe('2026-12-15'));

    await userEvent.click(screen.getByRole('button', { name: 'Clear' }));
    await waitFor(() => expect(Object.fromEntries(asked.at(-1)!)).toEqual({ status: 'completed', page: '1' }));
    expect(screen.getByLabelText('Sale #')).toHaveValue('');
  });

  it.each<{ case: string; sale: Partial<Order>; badge: string | null; refund: boolean }>([
    { case: 'refunded in full', sale: { refunded_amount: 1000 }, badge: 'Refunded', refund: false },
    { case: 'refunded in part', sale: { refunded_amount: 400 }, badge: '400 DA refunded', refund: true },
    { case: 'not refunded', sale: {}, badge: null, refund: true },
  ])('a sale $case shows its badge and the refund button while something is left', async ({ sale, badge, refund }) => {
    serve_orders({ completed: [order(sale)] });
    open_orders();
    const row = await row_of(42);
    if (badge) expect(within(row).getByText(badge)).toBeInTheDocument();
    else expect(within(row).queryByText(/Refunded|refunded/)).toBeNull();
    expect(within(row).queryByRole('button', { name: 'Refund' }) !== null).toBe(refund);
  });

  it('shows a row as the desk reads it: source, who sold, customer link, items with returns, discount, debt', async () => {
    serve_orders({
      completed: [
        order({
          source: 'app',
          member: { id: 'm1', full_name: 'Amina Saidi' },
          items: [item({ quantity: 3, refunded_quantity: 1 }), item({ id: 'i2', name: 'Oats', unit: 'kg', quantity: 750, unit_price: 1200, total: 900 })],
          subtotal: 3900,
          discount: 400,
          total: 3500,
          amount_paid: 2000,
          note: 'Pick up after training',
        }),
      ],
    });
    open_orders('/g/4/shop/orders', ['sell_products']);
    const row = await row_of(42);
    expect(within(row).getByText('App')).toBeInTheDocument();
    expect(row).toHaveTextContent('by Samia');
    expect(within(row).getByRole('link', { name: 'Amina Saidi' })).toHaveAttribute('href', '/g/4/members/m1');
    expect(row).toHaveTextContent('3× Whey 1 kg (1 returned)');
    expect(row).toHaveTextContent('750 g× Oats');
    expect(within(row).getByText('Discount 400 DA')).toBeInTheDocument();
    expect(within(row).getByText('Cash')).toBeInTheDocument();
    expect(within(row).getByText('Owes 1,500 DA')).toBeInTheDocument();
    expect(row).toHaveTextContent('“Pick up after training”');
    // Refunds are for shop managers only.
    expect(within(row).queryByRole('button', { name: 'Refund' })).toBeNull();
  });

  it.each([
    { tab: 'Sales', title: 'No sales', hint: false },
    { tab: 'App orders', title: 'No app orders waiting', hint: true },
    { tab: 'Canceled', title: 'No canceled orders', hint: false },
  ])('says so when the $tab tab is empty', async ({ tab, title, hint }) => {
    serve_orders({});
    open_orders();
    await userEvent.click(await screen.findByRole('tab', { name: tab }));
    expect(await screen.findByRole('heading', { name: title })).toBeInTheDocument();
    expect(screen.queryByText('When a member reserves products in the app, the order appears here.') !== null).toBe(hint);
  });

  it('reprints the receipt and tells a printer problem as information', async () => {
    serve_orders({ completed: [order()] });
    printer.print.mockResolvedValue('paper_out');
    const info = vi.spyOn(toast, 'info');
    open_orders();
    await userEvent.click(within(await row_of(42)).getByRole('button', { name: 'Reprint' }));
    await waitFor(() => expect(info).toHaveBeenCalledWith('The printer is out of paper.'));
    expect(printer.print).toHaveBeenCalledTimes(1);
  });

  it('shows the receipt of a sale in a dialog', async () => {
    serve_orders({ completed: [order()] });
    open_orders();
    await userEvent.click(within(await row_of(42)).getByRole('button', { name: 'Receipt' }));
    const dialog = await screen.findByRole('dialog', { name: 'Receipt #42' });
    expect(within(dialog).getByText(/Whey 1 kg/)).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Reprint' })).toBeInTheDocument();
  });
});

describe('canceling an app order', () => {
  it.each([
    { case: 'dismissed: nothing is sent', typed: null, sent: [] },
    { case: 'empty: canceled without a reason', typed: '', sent: [{}] },
    { case: 'with a reason', typed: 'Changed her mind', sent: [{ reason: 'Changed her mind' }] },
  ])('$case', async ({ typed, sent }) => {
    serve_orders({ pending: [app_order()] });
    const bodies = serve_post('o7/cancel');
    const success = vi.spyOn(toast, 'success');
    open_orders('/g/4/shop/orders?tab=pending');

    await userEvent.click(within(await row_of(7)).getByRole('button', { name: 'Cancel' }));
    const prompt = await screen.findByRole('dialog', { name: 'Cancel' });
    expect(prompt).toHaveTextContent('Sale #7');
    if (typed === null) {
      await userEvent.keyboard('{Escape}');
    } else {
      if (typed) await userEvent.type(within(prompt).getByLabelText('Reason for canceling (optional)'), typed);
      await userEvent.click(within(prompt).getByRole('button', { name: 'Cancel' }));
    }
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    // Time for a request that should not be sent to reach the server.
    if (!sent.length) await new Promise((resolve) => setTimeout(resolve, 100));
    if (sent.length) await waitFor(() => expect(success).toHaveBeenCalledWith('Order canceled'));
    expect(bodies).toEqual(sent);
  });
});

describe('handing over an app order', () => {
  it.each([
    { case: 'paid in full in cash', paid: '', method: 'Cash', body: { amount_paid: null, payment_method: 'cash' }, drawer: true },
    { case: 'part paid by card', paid: '1000', method: 'Card (CIB/Edahabia)', body: { amount_paid: 1000, payment_method: 'card' }, drawer: false },
  ])('$case: completes the order, then prints', async ({ paid, method, body, drawer }) => {
    serve_orders({ pending: [app_order()] });
    const done = app_order({ status: 'completed', completed_at: '2026-12-16T10:00:00Z', amount_paid: paid ? 1000 : 3000, payment_method: body.payment_method });
    const bodies = serve_post('o7/complete', done);
    const success = vi.spyOn(toast, 'success');
    open_orders('/g/4/shop/orders?tab=pending');

    await userEvent.click(within(await row_of(7)).getByRole('button', { name: 'Hand over' }));
    const dialog = await screen.findByRole('dialog', { name: 'Hand over · #7' });
    expect(dialog).toHaveTextContent('Give the products and take the payment (3,000 DA).');
    const field = within(dialog).getByLabelText('Paid now (DA)');
    expect(field).toHaveAttribute('placeholder', '3000');
    if (paid) {
      await userEvent.type(field, paid);
      expect(dialog).toHaveTextContent("2,000 DA will be added to the member's debts.");
    }
    await userEvent.click(within(dialog).getByRole('button', { name: method }));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Handed over & paid' }));

    await waitFor(() => expect(printer.after).toHaveBeenCalledTimes(1));
    expect(bodies).toEqual([body]);
    expect(success).toHaveBeenCalledWith('Sale recorded');
    expect(printer.after.mock.calls[0][1]).toBe(drawer);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps the dialog and tells the error when the server refuses', async () => {
    serve_orders({ pending: [app_order()] });
    serve_post('o7/complete', { message: 'Not enough stock of Shaker.' }, 422);
    const failure = vi.spyOn(toast, 'error');
    open_orders('/g/4/shop/orders?tab=pending');
    await userEvent.click(within(await row_of(7)).getByRole('button', { name: 'Hand over' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Handed over & paid' }));
    await waitFor(() => expect(failure).toHaveBeenCalledTimes(1));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(printer.after).not.toHaveBeenCalled();
  });
});

describe('refunding a sale', () => {
  const discounted = order({
    items: [
      item({ id: 'a', quantity: 2, unit_price: 1000, total: 2000 }),
      item({ id: 'b', name: 'Oats', unit: 'kg', quantity: 750, refunded_quantity: 250, unit_price: 1200, total: 900 }),
      item({ id: 'c', name: 'Gone bar', refunded_quantity: 1 }),
    ],
    subtotal: 2900,
    discount: 290,
    total: 2610,
    amount_paid: 2610,
  });

  async function open_refund() {
    await userEvent.click(within(await row_of(42)).getByRole('button', { name: 'Refund' }));
    return screen.findByRole('dialog', { name: 'Refund sale #42' });
  }

  it('values the chosen items after the discount, holds each to what is left and sends them', async () => {
    serve_orders({ completed: [discounted] });
    const bodies = serve_post('o42/refund', { money_back: 900, debt_canceled: 0 });
    const success = vi.spyOn(toast, 'success');
    open_orders();
    const dialog = await open_refund();

    expect(within(dialog).queryByText('Gone bar')).toBeNull();
    expect(within(dialog).getByText(/500 g can be returned/)).toBeInTheDocument();
    const submit = within(dialog).getByRole('button', { name: 'Refund 0 DA' });
    expect(submit).toBeDisabled();

    const whey = within(dialog).getByRole('group', { name: 'Whey 1 kg' });
    await userEvent.click(within(whey).getByRole('button', { name: 'One more' }));
    expect(within(dialog).getByRole('button', { name: 'Refund 900 DA' })).toBeEnabled();

    const grams = within(dialog).getByLabelText('Weight (g) · Oats');
    await userEvent.type(grams, '6x00');
    expect(grams).toHaveValue('500');
    // 1000 + 600 (500 g at 1,200 / kg), × 2610 ÷ 2900.
    await userEvent.click(within(dialog).getByRole('button', { name: 'Refund 1,440 DA' }));

    await waitFor(() => expect(bodies).toHaveLength(1));
    expect(bodies[0]).toEqual({
      items: [
        { item_id: 'a', quantity: 1 },
        { item_id: 'b', quantity: 500 },
      ],
      restock: true,
      reason: null,
    });
    await waitFor(() => expect(success).toHaveBeenCalledWith('Give back 900 DA to the customer', { description: undefined, duration: 10_000 }));
  });

  it('chooses everything, sends the shelf choice and the reason, and tells the debt canceled', async () => {
    serve_orders({ completed: [{ ...discounted, member: { id: 'm1', full_name: 'Amina Saidi' }, amount_paid: 1000 }] });
    const bodies = serve_post('o42/refund', { money_back: 0, debt_canceled: 1610 });
    const success = vi.spyOn(toast, 'success');
    open_orders();
    const dialog = await open_refund();

    expect(dialog).toHaveTextContent('This member still owes part of this sale');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Everything' }));
    await userEvent.click(within(dialog).getByRole('switch', { name: 'Put back on the shelf' }));
    await userEvent.type(within(dialog).getByLabelText('Reason (optional)'), 'Opened box');
    // 2000 + 600, × 2610 ÷ 2900.
    await userEvent.click(within(dialog).getByRole('button', { name: 'Refund 2,340 DA' }));

    await waitFor(() => expect(bodies).toHaveLength(1));
    expect(bodies[0]).toEqual({
      items: [
        { item_id: 'a', quantity: 2 },
        { item_id: 'b', quantity: 500 },
      ],
      restock: false,
      reason: 'Opened box',
    });
    await waitFor(() => expect(success).toHaveBeenCalledWith('Refund recorded', { description: '1,610 DA of debt canceled', duration: 10_000 }));
  });
});
