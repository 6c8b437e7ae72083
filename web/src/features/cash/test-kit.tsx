import { http, HttpResponse } from 'msw';
import type { Ability } from '@/lib/auth/types';
import type { CashSession } from '@/lib/shop/types';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import CashPage from './components/cash-page';

export const GYM = TEST_GYM;
export const CASH = api_url(`/gyms/${GYM}/shop/cash`);

/** The drawer Samia opened this morning with a 5,000 float; it should hold 9,300. */
export function open_session(patch: Partial<CashSession> = {}): CashSession {
  return {
    id: 'c-1',
    opened_at: '2026-12-16T08:00:00Z',
    opened_by: { name: 'Samia' },
    opening_float: 5000,
    closed_at: null,
    closed_by: null,
    expected_cash: null,
    counted_cash: null,
    difference: null,
    note: null,
    figures: {
      expected: 9300,
      by_source: [
        { source: 'membership', count: 2, amount: 3000 },
        { source: 'shop', count: 3, amount: 1600 },
      ],
      given_back: 300,
    },
    ...patch,
  };
}

/** The same drawer closed by Karim at 20:00 with `difference` against the 9,300 expected. */
export function closed_session(difference: number, patch: Partial<CashSession> = {}): CashSession {
  return open_session({
    closed_at: '2026-12-16T20:00:00Z',
    closed_by: { name: 'Karim' },
    expected_cash: 9300,
    counted_cash: 9300 + difference,
    difference,
    ...patch,
  });
}

/** The gym's open drawer (null: closed) and the CSRF cookie the writes ask for first. */
export function serve_drawer(session: CashSession | null) {
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(CASH, () => HttpResponse.json({ data: session })),
  );
}

/** The cash page in gym 4, "Iron Oran", in `currency`. */
export function render_cash_page({ abilities = ['sell_products'], currency = 'DZD' }: { abilities?: Ability[]; currency?: string } = {}) {
  return render_in_test_gym(<CashPage />, { abilities, role: 'receptionist', paths: ['/'], path: '/', gym: { currency, city: 'Oran' } });
}
