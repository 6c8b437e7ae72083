import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CashSession } from '@/lib/shop/types';
import { api_url, server } from '@/testing/server';
import { CASH, closed_session, GYM, open_session, render_cash_page, serve_drawer } from './test-kit';

const printer = vi.hoisted(() => ({ print: vi.fn<(lines: unknown) => Promise<string | null>>() }));

vi.mock('@/lib/receipts', async (original) => ({
  ...(await original<typeof import('@/lib/receipts')>()),
  print_receipt: printer.print,
}));

beforeEach(() => {
  printer.print.mockReset();
  vi.restoreAllMocks();
});

/** Answers the close with `answer` and keeps each body sent. */
function serve_close(answer: CashSession | (() => Response)) {
  const sent: unknown[] = [];
  server.use(
    http.post(`${CASH}/close`, async ({ request }) => {
      sent.push(await request.json());
      return typeof answer === 'function' ? answer() : HttpResponse.json({ data: answer });
    }),
  );
  return sent;
}

const close_button = () => screen.getByRole('button', { name: 'Close the drawer' });

/** Clicks "Close the drawer" and says yes to the question, which must read `question`. */
async function close_with(question: string) {
  await userEvent.click(close_button());
  const asked = await screen.findByRole('dialog');
  expect(asked).toHaveTextContent(question);
  await userEvent.click(within(asked).getByRole('button', { name: 'Close the drawer' }));
}

async function count_amount(amount: string) {
  await userEvent.type(await screen.findByLabelText('Cash counted (DA)'), amount);
}

describe('the closed drawer', () => {
  it.each([
    { typed: '', sent: 0 },
    { typed: '1500', sent: 1500 },
  ])('opens with the float typed ("$typed" sends $sent) and shows the drawer the server answers', async ({ typed, sent }) => {
    serve_drawer(null);
    const bodies: unknown[] = [];
    server.use(
      http.post(`${CASH}/open`, async ({ request }) => {
        bodies.push(await request.json());
        return HttpResponse.json({ data: open_session({ opening_float: sent, figures: null }) }, { status: 201 });
      }),
    );
    const success = vi.spyOn(toast, 'success');
    render_cash_page();

    expect(await screen.findByText("Sales still work while it is closed, but the day can't be checked.")).toBeInTheDocument();
    const float = screen.getByLabelText('Float (DA)');
    expect(float).toHaveAttribute('placeholder', '0');
    if (typed) await userEvent.type(float, typed);
    await userEvent.click(screen.getByRole('button', { name: 'Open the drawer' }));

    expect(await screen.findByText('Drawer open')).toBeInTheDocument();
    expect(bodies).toEqual([{ opening_float: sent }]);
    expect(success).toHaveBeenCalledWith('Drawer opened');
    expect(screen.getByText(/^Since /)).toHaveTextContent(new RegExp(`^Since .+ · Samia · float ${sent === 0 ? '0' : '1,500'} DA$`));
  });

  it('reports a refused opening as an error and keeps the float typed', async () => {
    serve_drawer(null);
    server.use(http.post(`${CASH}/open`, () => HttpResponse.json({ message: 'The drawer is already open.', code: 'cash_already_open' }, { status: 409 })));
    const failure = vi.spyOn(toast, 'error');
    render_cash_page();
    await userEvent.type(await screen.findByLabelText('Float (DA)'), '2000');
    await userEvent.click(screen.getByRole('button', { name: 'Open the drawer' }));

    await waitFor(() => expect(failure).toHaveBeenCalledTimes(1));
    expect(screen.getByLabelText('Float (DA)')).toHaveValue(2000);
    expect(screen.queryByText('Drawer open')).not.toBeInTheDocument();
  });
});

describe('the open drawer', () => {
  it('shows who opened it and what it should hold: float, cash in by source, cash given back, expected', async () => {
    serve_drawer(open_session({ opened_by: null }));
    render_cash_page();

    expect(await screen.findByText('Should be in the drawer')).toBeInTheDocument();
    expect(screen.getByText(/^Since /)).toHaveTextContent(/^Since .* · — · float 5,000 DA$/);
    const row = (label: string) => screen.getByText(label).closest('div') as HTMLElement;
    expect(row('Float')).toHaveTextContent('5,000 DA');
    expect(row('Subscriptions · 2')).toHaveTextContent('+3,000 DA');
    expect(row('Shop · 3')).toHaveTextContent('+1,600 DA');
    expect(row('Given back')).toHaveTextContent('-300 DA');
    expect(row('Expected')).toHaveTextContent('9,300 DA');
  });

  it('leaves out the given-back row when nothing was given back', async () => {
    serve_drawer(open_session({ figures: { expected: 5000, by_source: [], given_back: 0 } }));
    render_cash_page();
    expect(await screen.findByText('Expected')).toBeInTheDocument();
    expect(screen.queryByText('Given back')).not.toBeInTheDocument();
  });
});

describe('the closing count', () => {
  it('counts 2 × 2000 and 3 × 100 (digits only), asks, then closes with 4300 and the trimmed note', async () => {
    serve_drawer(open_session());
    const sent = serve_close(closed_session(-5000));
    const { client } = render_cash_page();
    await userEvent.click(await screen.findByRole('switch', { name: 'Count by notes' }));
    expect(screen.queryByLabelText('Cash counted (DA)')).not.toBeInTheDocument();
    expect(close_button()).toBeDisabled();

    await userEvent.type(screen.getByLabelText('2,000 DA'), '2');
    await userEvent.type(screen.getByLabelText('100 DA'), '3x');
    expect(screen.getByLabelText('100 DA')).toHaveValue('3');
    expect(screen.getByTestId('notes-total')).toHaveTextContent('Counted: 4,300 DA');
    await userEvent.type(screen.getByLabelText('Note (optional)'), '  Till roll ran out  ');

    await close_with('Close the drawer with 4,300 DA counted?');
    expect(await screen.findByRole('dialog', { name: 'Drawer closed' })).toBeInTheDocument();
    expect(sent).toEqual([{ counted_cash: 4300, note: 'Till roll ran out' }]);
    expect(client.getQueryData(['shop-cash', GYM])).toBeNull();
  });

  it.each([
    { by_notes: true, typed: '', enabled: false },
    { by_notes: true, typed: '0', enabled: true },
    { by_notes: false, typed: '', enabled: false },
    { by_notes: false, typed: '0', enabled: true },
  ])('enables the close button once something is counted (by notes: $by_notes, typed "$typed")', async ({ by_notes, typed, enabled }) => {
    serve_drawer(open_session());
    render_cash_page();
    if (by_notes) await userEvent.click(await screen.findByRole('switch', { name: 'Count by notes' }));
    const field = by_notes ? screen.getByLabelText('500 DA') : await screen.findByLabelText('Cash counted (DA)');
    if (typed) await userEvent.type(field, typed);
    if (enabled) expect(close_button()).toBeEnabled();
    else expect(close_button()).toBeDisabled();
  });

  it('offers the count by notes only in dinars', async () => {
    serve_drawer(open_session());
    render_cash_page({ currency: 'EUR' });
    expect(await screen.findByLabelText('Cash counted (EUR)')).toBeInTheDocument();
    expect(screen.getByText('Count everything in the drawer, float included.')).toBeInTheDocument();
    expect(screen.queryByRole('switch', { name: 'Count by notes' })).not.toBeInTheDocument();
  });

  it('sends nothing when the question is answered no', async () => {
    serve_drawer(open_session());
    const sent = serve_close(closed_session(0));
    render_cash_page();
    await count_amount('9300');
    await userEvent.click(close_button());
    await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent).toEqual([]);
  });

  it('reports a refused closing as an error and keeps the count', async () => {
    serve_drawer(open_session());
    serve_close(() => HttpResponse.json({ message: 'No drawer is open.', code: 'cash_not_open' }, { status: 409 }));
    const failure = vi.spyOn(toast, 'error');
    render_cash_page();
    await count_amount('9300');
    await close_with('Close the drawer with 9,300 DA counted?');

    await waitFor(() => expect(failure).toHaveBeenCalledTimes(1));
    expect(screen.getByLabelText('Cash counted (DA)')).toHaveValue(9300);
    expect(screen.queryByRole('dialog', { name: 'Drawer closed' })).not.toBeInTheDocument();
  });
});

describe('the closed dialog', () => {
  it.each([
    { difference: 0.004, word: 'Balanced', amount: '0 DA' },
    { difference: -150, word: 'Short', amount: '-150 DA' },
    { difference: 200, word: 'Over', amount: '+200 DA' },
    { difference: null, word: 'Balanced', amount: '0 DA' },
  ])('reads $word with $amount for a difference of $difference', async ({ difference, word, amount }) => {
    serve_drawer(open_session());
    serve_close(closed_session(difference ?? 0, { difference }));
    render_cash_page();
    await count_amount('1');
    await close_with('1 DA');

    const dialog = await screen.findByRole('dialog', { name: 'Drawer closed' });
    const shown = within(dialog).getByTestId('difference');
    expect(shown).toHaveTextContent(word);
    expect(shown).toHaveTextContent(new RegExp(`${amount.replace('+', '\\+')}$`));
  });

  it('shows the slip and prints it; a printer problem is information, a failure an error', async () => {
    serve_drawer(open_session());
    serve_close(closed_session(0));
    const info = vi.spyOn(toast, 'info');
    const failure = vi.spyOn(toast, 'error');
    render_cash_page();
    await count_amount('9300');
    await close_with('9,300 DA');
    const dialog = await screen.findByRole('dialog', { name: 'Drawer closed' });
    expect(dialog).toHaveTextContent('Iron Oran');

    printer.print.mockResolvedValueOnce('paper_out');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Print the slip' }));
    await waitFor(() => expect(info).toHaveBeenCalledWith('The printer is out of paper.'));
    const lines = printer.print.mock.calls[0]?.[0];
    expect(Array.isArray(lines) && lines.length > 0).toBe(true);

    printer.print.mockRejectedValueOnce(new Error('The printer is not connected.'));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Print the slip' }));
    await waitFor(() => expect(failure).toHaveBeenCalledTimes(1));
    expect(info).toHaveBeenCalledTimes(1);
  });
});

describe('past closings', () => {
  const SESSIONS = api_url(`/gyms/${GYM}/shop/cash/sessions`);

  it('are not shown, nor asked for, without the right to manage the shop', async () => {
    serve_drawer(null);
    const asked = vi.fn();
    server.use(http.get(SESSIONS, () => (asked(), HttpResponse.json({ data: [], meta: { current_page: 1, last_page: 1, total: 0 } }))));
    render_cash_page({ abilities: ['sell_products'] });
    expect(await screen.findByRole('button', { name: 'Open the drawer' })).toBeInTheDocument();
    expect(screen.queryByText('Past closings')).not.toBeInTheDocument();
    expect(asked).not.toHaveBeenCalled();
  });

  it('list each closing with its period, names, note and difference badge', async () => {
    serve_drawer(null);
    server.use(
      http.get(SESSIONS, () =>
        HttpResponse.json({
          data: [
            closed_session(-150, { id: 'c-3', note: 'Gave change twice' }),
            closed_session(200, { id: 'c-2', closed_by: null }),
            closed_session(0.004, { id: 'c-1' }),
          ],
          meta: { current_page: 1, last_page: 1, total: 3 },
        }),
      ),
    );
    render_cash_page({ abilities: ['sell_products', 'manage_shop'] });

    const rows = (await screen.findAllByRole('row')).slice(1);
    expect(rows).toHaveLength(3);
    expect(within(rows[0]!).getByText('Short')).toHaveTextContent(/^Short\s*150 DA$/);
    expect(rows[0]).toHaveTextContent('Samia → Karim');
    expect(rows[0]).toHaveTextContent('“Gave change twice”');
    expect(within(rows[1]!).getByText('Over')).toHaveTextContent(/^Over\s*200 DA$/);
    expect(rows[1]).toHaveTextContent('Samia → —');
    expect(within(rows[2]!).getByText('Balanced')).toHaveTextContent(/^Balanced$/);
    expect(rows[2]).toHaveTextContent('9,300 DA');
    expect(screen.getByText('Past closings: 3')).toBeInTheDocument();
  });

  it('keep the page shown while the next one loads', async () => {
    serve_drawer(null);
    let release: () => void = () => undefined;
    server.use(
      http.get(SESSIONS, async ({ request }) => {
        const page = Number(new URL(request.url).searchParams.get('page'));
        if (page === 2) await new Promise<void>((resolve) => (release = resolve));
        const note = page === 2 ? 'Second page' : 'First page';
        return HttpResponse.json({ data: [closed_session(0, { id: `c-${page}`, note })], meta: { current_page: page, last_page: 2, total: 2 } });
      }),
    );
    render_cash_page({ abilities: ['sell_products', 'manage_shop'] });
    expect(await screen.findByText('First page')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: /^2 \// }));
    expect(screen.getByText('First page')).toBeInTheDocument();
    release();
    expect(await screen.findByText('Second page')).toBeInTheDocument();
    expect(screen.queryByText('First page')).not.toBeInTheDocument();
  });

  it('say so when there are none', async () => {
    serve_drawer(null);
    server.use(http.get(SESSIONS, () => HttpResponse.json({ data: [], meta: { current_page: 1, last_page: 1, total: 0 } })));
    render_cash_page({ abilities: ['sell_products', 'manage_shop'] });
    expect(await screen.findByText('No closings yet')).toBeInTheDocument();
  });
});
