import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { gym_today } from '@/lib/format';
import { change_language } from '@/lib/i18n';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import type { FinanceSummary, SoldSubscription } from './api';
import FinancesPage from './components/finances-page';
import { preset_range } from '@/lib/periods';
import { GYM, page_of, payment, summary } from './test-kit';

let answer: FinanceSummary;
const asked: Record<string, URLSearchParams[]> = {};

function record(name: string, request: Request) {
  (asked[name] ??= []).push(new URL(request.url).searchParams);
}

const sold = (patch: Partial<SoldSubscription> = {}): SoldSubscription => ({
  id: 's-1',
  created_at: '2024-03-04T09:00:00Z',
  member: { id: 'm-2', full_name: 'Nadia Haddad' },
  plan_name: 'Monthly',
  group_name: 'Women',
  status: 'active',
  end_date: '2024-04-03',
  sold_by: 'Samia',
  amount_paid: 4_000,
  price: 4_000,
  ...patch,
});

beforeEach(() => {
  answer = summary();
  for (const name of Object.keys(asked)) delete asked[name];
  server.use(
    http.get(api_url(`/gyms/${GYM}/finances`), ({ request }) => {
      record('finances', request);
      return HttpResponse.json({ data: answer });
    }),
    http.get(api_url(`/gyms/${GYM}/payments`), ({ request }) => {
      record('payments', request);
      return HttpResponse.json(page_of([payment({ description: 'Old debt', membership: null })]));
    }),
    http.get(api_url(`/gyms/${GYM}/members`), ({ request }) => {
      record('members', request);
      return HttpResponse.json(page_of([{ id: 'm-3', full_name: 'Omar Said', photo: null, phone: '0550 12 34 56', balance_due: 2_500 }]));
    }),
    http.get(api_url(`/gyms/${GYM}/finances/subscriptions`), ({ request }) => {
      record('subscriptions', request);
      return HttpResponse.json(
        page_of([sold(), sold({ id: 's-2', plan_name: null, group_name: null, status: 'canceled', amount_paid: 1_000, price: 3_000, sold_by: null })]),
      );
    }),
  );
});

function render_page() {
  return render_in_test_gym(<FinancesPage />, { abilities: ['view_reports'], role: 'manager', paths: ['/g/:gymId/finances'], path: `/g/${GYM}/finances` });
}

// The figures come first: a label may also name a share or a tab further down.
const figure = (label: string) => screen.getAllByText(label, { selector: 'span' })[0]?.parentElement?.parentElement as HTMLElement;

describe('the finances page', () => {
  it('shows the period’s figures as the server gives them', async () => {
    render_page();
    await screen.findByText('Money in', { selector: 'span' });
    expect(figure('Money in')).toHaveTextContent('50,000 DA12 payments');
    expect(figure('Debts paid')).toHaveTextContent('12,000 DA4 payments');
    expect(figure('Given back')).toHaveTextContent('3,000 DA1 payment');
    expect(figure('Still owed today')).toHaveTextContent('7,500 DA3 members');
    expect(figure('Subscriptions sold')).toHaveTextContent('9Worth 40,000 DA · 1 canceled');
    expect(figure('Active subscriptions today')).toHaveTextContent('1206 end within 7 days');
    expect(screen.getByRole('img', { name: 'Money in over time' })).toBeInTheDocument();
    // The shop had no payment: no line; a payment without a method shows "—".
    expect(screen.queryByRole('meter', { name: 'Shop' })).not.toBeInTheDocument();
    expect(screen.getByRole('meter', { name: 'Subscriptions' })).toHaveAttribute('aria-valuenow', '76');
    expect(screen.getByRole('meter', { name: '—' })).toHaveAttribute('aria-valuenow', '10');
  });

  it('counts no debts paid when the source is absent', async () => {
    answer = summary({ by_source: [{ source: 'membership', amount: 50_000, count: 12 }] });
    render_page();
    await screen.findByText('Money in', { selector: 'span' });
    expect(figure('Debts paid')).toHaveTextContent('0 DA0 payments');
  });

  it('starts on this month, follows a preset and waits for a valid period', async () => {
    render_page();
    const this_month = await screen.findByRole('button', { name: 'This month' });
    expect(this_month).toHaveAttribute('aria-pressed', 'true');
    await waitFor(() => expect(asked.finances?.at(-1)?.get('end_date')).toBe(gym_today(null)));

    fireEvent.click(screen.getByRole('button', { name: 'Last month' }));
    const last = preset_range('lastMonth', gym_today(null));
    expect(screen.getByLabelText('From')).toHaveValue(last.start_date);
    expect(screen.getByLabelText('To')).toHaveValue(last.end_date);
    expect(screen.getByRole('button', { name: 'Last month' })).toHaveAttribute('aria-pressed', 'true');
    expect(this_month).toHaveAttribute('aria-pressed', 'false');
    await waitFor(() => expect(asked.finances?.at(-1)?.get('start_date')).toBe(last.start_date));

    fireEvent.change(screen.getByLabelText('From'), { target: { value: '2999-01-01' } });
    expect(screen.getByText('Choose a start date before the end date.')).toBeInTheDocument();
    expect(screen.queryAllByRole('button', { pressed: true })).toHaveLength(0);
    expect(asked.finances?.some((params) => params.get('start_date') === '2999-01-01')).toBe(false);
  });

  it('shows a failed summary with Retry', async () => {
    server.use(http.get(api_url(`/gyms/${GYM}/finances`), () => HttpResponse.json({ message: 'The period is longer than 2 years.' }, { status: 422 })));
    render_page();
    expect(await screen.findByText('The period is longer than 2 years.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeInTheDocument();
  });
});

describe('the detail tabs', () => {
  const open_tab = async (name: string) => {
    fireEvent.click(await screen.findByRole('tab', { name }));
    return screen.findByRole('tabpanel', { name });
  };

  it('lists the debts paid in the period', async () => {
    render_page();
    const panel = within(await screen.findByRole('tabpanel', { name: 'Debts paid' }));
    expect(await panel.findByRole('link', { name: 'Karim Benali' })).toHaveAttribute('href', `/g/${GYM}/members/m-1`);
    expect(panel.getByText('4,000 DA')).toBeInTheDocument();
    expect(asked.payments?.at(-1)?.get('source')).toBe('debt');
    expect(asked.payments?.at(-1)?.get('end_date')).toBe(`${gym_today(null)} 23:59:59`);
    expect(screen.getByRole('link', { name: 'All payments' })).toHaveAttribute('href', `/g/${GYM}/payments`);
  });

  describe('in French and Arabic', () => {
    afterEach(async () => {
      await act(() => change_language('en'));
    });

    it.each([
      { language: 'fr', tab: 'Dettes réglées', headers: ['Date', 'Adhérent', 'Moyen de paiement', 'Enregistré par', 'Montant'] },
      { language: 'ar', tab: 'ديون مسدَّدة', headers: ['التاريخ', 'العضو', 'طريقة الدفع', 'سُجّل بواسطة', 'المبلغ'] },
    ] as const)('$language: the debts paid by their column names', async ({ language, tab, headers }) => {
      await act(() => change_language(language));
      render_page();
      const panel = within(await screen.findByRole('tabpanel', { name: tab }));
      await panel.findByRole('link', { name: 'Karim Benali' });
      expect(panel.getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual(headers);
    });
  });

  it('lists who owes, the largest balance first', async () => {
    render_page();
    const panel = within(await open_tab('Who owes'));
    const member = await panel.findByRole('link', { name: /Omar Said/ });
    expect(member).toHaveAttribute('href', `/g/${GYM}/members/m-3`);
    expect(member).toHaveTextContent('0550 12 34 56');
    expect(member).toHaveTextContent('2,500 DA');
    expect(asked.members?.at(-1)?.get('has_debt')).toBe('1');
    expect(asked.members?.at(-1)?.get('sort')).toBe('balance');
  });

  it('lists the subscriptions sold, custom and canceled ones marked', async () => {
    render_page();
    const panel = within(await open_tab('Subscriptions sold'));
    const first = within((await panel.findByText('Monthly · Women')).closest('tr') as HTMLElement);
    expect(first.getByText('4,000 DA')).toBeInTheDocument();
    expect(first.queryByText('Canceled')).not.toBeInTheDocument();
    const custom = within(panel.getByText('Custom').closest('tr') as HTMLElement);
    expect(custom.getByText('Canceled')).toBeInTheDocument();
    expect(custom.getByText('1,000 DA / 3,000 DA')).toBeInTheDocument();
    expect(custom.getAllByRole('cell')[4]).toHaveTextContent('—');
    expect(asked.subscriptions?.at(-1)?.get('page')).toBe('1');
  });

  it('sums the subscriptions by plan', async () => {
    answer = summary({
      subscriptions: { ...summary().subscriptions, by_plan: [...summary().subscriptions.by_plan, { plan_id: 'p9', name: null, count: 1, amount: 500 }] },
    });
    render_page();
    const panel = within(await open_tab('By plan'));
    const cells = (text: string) =>
      within(panel.getByText(text).closest('tr') as HTMLElement)
        .getAllByRole('cell')
        .map((cell) => cell.textContent);
    expect(cells('Monthly')).toEqual(['Monthly', '7', '28,000 DA']);
    expect(cells('Custom')).toEqual(['Custom', '2', '12,000 DA']);
    expect(cells('—')).toEqual(['—', '1', '500 DA']);
  });

  it('shows a failed tab with Retry, and an empty one with its message', async () => {
    server.use(
      http.get(api_url(`/gyms/${GYM}/members`), () => HttpResponse.json({ message: 'Members are not readable.' }, { status: 422 })),
      http.get(api_url(`/gyms/${GYM}/finances/subscriptions`), () => HttpResponse.json(page_of([]))),
    );
    render_page();
    const owing = within(await open_tab('Who owes'));
    expect(await owing.findByText('Members are not readable.')).toBeInTheDocument();
    expect(owing.getByRole('button', { name: 'Retry' })).toBeInTheDocument();
    const subscriptions = within(await open_tab('Subscriptions sold'));
    expect(await subscriptions.findByText('No subscriptions sold in this period')).toBeInTheDocument();
  });
});
