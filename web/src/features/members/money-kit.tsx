import { http, HttpResponse } from 'msw';
import { api_url, server } from '@/testing/server';
import type { DebtRow, DebtsAnswer } from './debts-api';
import type { MemberDetail } from './detail';
import { GYM, membership } from './test-kit';

/** Yacine Brahimi, member #1, whose Monthly membership ends on 31 March 2024. */
export function detail_member(patch: Partial<MemberDetail> = {}): MemberDetail {
  const current = membership({ end_date: '2024-03-31', start_date: '2024-03-01', group_id: 'g1', price: 3000, created_at: '2024-03-01T09:00:00Z' });
  return {
    id: 'm-1',
    full_name: 'Yacine Brahimi',
    member_number: 1,
    photo: null,
    status: 'active',
    phone: null,
    notes: null,
    joined_at: null,
    checkin_code: null,
    device_pin: null,
    badge_number: null,
    gender: null,
    date_of_birth: null,
    has_app: false,
    has_id_card: false,
    link_code_expires_at: null,
    pending_sync: false,
    balance_due: 0,
    current_membership: current,
    latest_membership: current,
    ...patch,
  };
}

export function debt(patch: Partial<DebtRow> = {}): DebtRow {
  return {
    id: 'd-1',
    amount: 500,
    paid_amount: 0,
    remaining: 500,
    description: null,
    membership: null,
    created_at: '2026-12-10T09:00:00Z',
    settled_at: null,
    ...patch,
  };
}

/** Serves the member's debts; returns the number of times they were fetched. */
export function serve_debts(answer: DebtsAnswer): { fetched: () => number } {
  let count = 0;
  server.use(
    http.get(api_url(`/gyms/${GYM}/members/m-1/debts`), () => {
      count += 1;
      return HttpResponse.json({ data: answer });
    }),
  );
  return { fetched: () => count };
}
