import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Ability } from '@/lib/auth/types';
import { gym_today } from '@/lib/format';
import { change_language } from '@/lib/i18n';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import type { Payment } from './api';
import PaymentsPage from './components/payments-page';
import { GYM, page_of, payment } from './test-kit';

let rows: Payment[];
let sum: number;
let asked: URLSearchParams[];

beforeEach(() => {
  rows = [];
  sum = 0;
  asked = [];
  server.use(
    http.get(api_url(`/gyms/${GYM}/payments`), ({ request }) => {
      const params = new URL(request.url).searchParams;
      asked.push(params);
      if (params.get('status') === 'succeeded') {
        // The server sums the whole filtered query, however many pages it has.
        return HttpResponse.json(page_of([payment()], { per_page: 1, last_page: 2_500, total: 2_500, sum }));
      }
      return HttpResponse.json(page_of(rows, { total: 37 }));
    }),
  );
});

function render_page(abilities: Ability[] = ['view_payments', 'view_reports']) {
  return render_in_test_gym(<PaymentsPage />, { abilities, role: 'manager', paths: ['/g/:gymId/payments'], path: `/g/${GYM}/payments` });
}

const figure = (label: string) => screen.getByText(label, { selector: 'span' }).parentElement?.parentElement as HTMLElement;
const total_requests = () => asked.filter((params) => params.get('status') === 'succeeded');
const list_requests = () => asked.filter((params) => !params.has('status'));

describe('the payments page', () => {
  it('starts on this month and asks up to the end of the last day', async () => {
    render_page(['view_payments']);
    const from = screen.getByLabelText('From');
    const to = screen.getByLabelText('To');
    expect(from).toHaveValue(`${gym_today(null).slice(0, 8)}01`);
    expect(to).toHaveValue(gym_today(null));

    fireEvent.change(from, { target: { value: '2024-03-01' } });
    fireEvent.change(to, { target: { value: '2024-03-31' } });
    await waitFor(() => expect(list_requests().at(-1)?.get('end_date')).toBe('2024-03-31 23:59:59'));
    expect(list_requests().at(-1)?.get('start_date')).toBe('2024-03-01');
  });

  it('totals the period from the server’s sum in one request', async () => {
    sum = 2_500 * 1_000;
    render_page();
    await waitFor(() => expect(figure('Collected in this period')).toHaveTextContent('2,500,000 DA'));
    expect(figure('Payments')).toHaveTextContent('37');
    expect(screen.getByText('Refunded payments are not counted.')).toBeInTheDocument();
    expect(total_requests()).toHaveLength(1);
    expect(total_requests()[0]?.get('per_page')).toBe('1');
    expect(total_requests()[0]?.get('end_date')).toBe(`${gym_today(null)} 23:59:59`);
  });

  it('hides the figures and never asks the total without view_reports', async () => {
    rows = [payment()];
    render_page(['view_payments']);
    expect(await screen.findByRole('link', { name: 'Karim Benali' })).toHaveAttribute('href', `/g/${GYM}/members/m-1`);
    expect(screen.queryByText('Collected in this period')).not.toBeInTheDocument();
    expect(screen.queryByText('Payments', { selector: 'span' })).not.toBeInTheDocument();
    expect(total_requests()).toHaveLength(0);
  });

  it('asks for a period that starts before it ends', async () => {
    render_page();
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '2024-04-02' } });
    fireEvent.change(screen.getByLabelText('To'), { target: { value: '2024-04-01' } });
    expect(await screen.findByText('Choose a start date before the end date.')).toBeInTheDocument();
    expect(screen.queryByText('Collected in this period')).not.toBeInTheDocument();
    const count = asked.length;
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(asked.length).toBe(count);
  });

  it.each([
    ['a subscription', payment(), 'Karim Benali', 'Monthly', 'Cash'],
    [
      'a single session of a guest',
      payment({ member: null, membership: null, gym_drop_in_id: 'd-1', description: 'With shower', payment_method: null }),
      'Guest',
      'Session · With shower',
      '—',
    ],
    [
      'a named single session',
      payment({ member: null, membership: null, gym_drop_in_id: 'd-2', drop_in_name: 'Yacine', description: 'Sauna' }),
      'Yacine',
      'Session · Sauna',
      'Cash',
    ],
    ['a payment described only', payment({ member: null, membership: null, description: 'Locker key', recorded_by: null }), '—', 'Locker key', 'Cash'],
    // What the server records in English is said in the page's language.
    ['a shop sale', payment({ membership: null, source: 'shop', description: 'Shop sale #12' }), 'Karim Benali', 'Shop · Sale #12', 'Cash'],
    ['a debt paid', payment({ membership: null, source: 'debt', description: 'Debt payment' }), 'Karim Benali', 'Debts paid', 'Cash'],
    ['a custom subscription', payment({ membership: { plan: null }, description: 'Membership' }), 'Karim Benali', 'Custom', 'Cash'],
  ])('shows %s', async (_what, row, payer, purpose, method) => {
    rows = [row];
    render_page();
    const line = within((await screen.findByText(purpose)).closest('tr') as HTMLElement);
    expect(line.getAllByRole('cell').map((cell) => cell.textContent)).toEqual([expect.any(String), payer, purpose, method, row.recorded_by?.name ?? '—', '4,000 DA']);
  });

  describe('in French and Arabic', () => {
    afterEach(async () => {
      await act(() => change_language('en'));
    });

    it.each([
      {
        language: 'fr',
        headers: ['Date', 'Adhérent', 'Pour', 'Moyen de paiement', 'Enregistré par', 'Montant'],
        sale: 'Boutique · Vente n° 12',
        method: 'Espèces',
      },
      { language: 'ar', headers: ['التاريخ', 'العضو', 'مقابل', 'طريقة الدفع', 'سُجّل بواسطة', 'المبلغ'], sale: 'المتجر · رقم البيع 12', method: 'نقدًا' },
    ] as const)('$language: the columns by their names and a sale by its number', async ({ language, headers, sale, method }) => {
      await act(() => change_language(language));
      rows = [payment({ membership: null, source: 'shop', description: 'Shop sale #12' })];
      render_page();
      const line = within((await screen.findByText(sale)).closest('tr') as HTMLElement);
      expect(line.getByText(method)).toBeInTheDocument();
      expect(screen.getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual(headers);
    });
  });

  it('marks a refunded payment', async () => {
    rows = [payment({ status: 'refunded' })];
    render_page();
    const line = within((await screen.findByText('Monthly')).closest('tr') as HTMLElement);
    expect(line.getByText('Refunded')).toBeInTheDocument();
  });

  it('says so without payments, and shows a failure with Retry', async () => {
    render_page(['view_payments']);
    expect(await screen.findByText('No payments in this period')).toBeInTheDocument();

    server.use(http.get(api_url(`/gyms/${GYM}/payments`), () => HttpResponse.json({ message: 'The period is too long.' }, { status: 422 })));
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '2020-01-01' } });
    expect(await screen.findByText('The period is too long.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeInTheDocument();
  });
});
