import { render } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import type { ReactElement, ReactNode } from 'react';
import type { Ability } from '@/lib/auth/types';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import type { DebtRow, DebtsAnswer } from './debts-api';
import type { MemberDetail, MemberMembership } from './detail';
import type { MemberRow, MembershipSummaryData } from '@/lib/members/types';

export const GYM = TEST_GYM;

/**
 * One element of the members feature inside gym 4 (a manager's abilities by
 * default), with a fresh query cache and a router that also knows the member
 * pages it links to.
 */
export function render_in_gym(element: ReactElement, { abilities = ['manage_members'] as Ability[], path = `/g/${GYM}/members` } = {}) {
  return render_in_test_gym(element, { abilities, role: 'manager', path, paths: ['/g/:gymId/members', '/g/:gymId/members/bin', '/g/:gymId/members/:memberId'] });
}

/** The answers every page of the feature asks for, with nothing in them. */
export function serve_basics({ plans = [] as unknown[], groups = [] as unknown[], bin = [] as unknown[] } = {}) {
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${GYM}/plans`), () => HttpResponse.json({ data: plans })),
    http.get(api_url(`/gyms/${GYM}/groups`), () => HttpResponse.json({ data: groups })),
    http.get(api_url(`/gyms/${GYM}/member-bin`), () => HttpResponse.json({ data: { members: bin, days: 7 } })),
  );
}

export { plan } from '@/testing/fixtures';

export function membership(patch: Partial<MembershipSummaryData> = {}): MembershipSummaryData {
  return {
    id: 'ms-1',
    plan: { id: 'p1', name: 'Monthly' },
    start_date: '2026-12-01',
    end_date: '2026-12-31',
    status: 'active',
    days_remaining: 15,
    sessions_remaining: null,
    is_expiring_soon: false,
    is_upcoming: false,
    amount_paid: 3000,
    created_at: '2026-12-01T09:00:00Z',
    ...patch,
  };
}

export function member(patch: Partial<MemberRow> = {}): MemberRow {
  return {
    id: 'm-1',
    full_name: 'Yacine Brahimi',
    member_number: 1,
    photo: null,
    phone: null,
    status: 'active',
    has_app: false,
    pending_sync: false,
    current_membership: null,
    latest_membership: null,
    balance_due: 0,
    last_checkin_at: null,
    ...patch,
  };
}

/** Yacine Brahimi, member #1, as the member's page has him: nothing but his name, and no membership. */
export function detail_member(patch: Partial<MemberDetail> = {}): MemberDetail {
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
    current_membership: null,
    latest_membership: null,
    ...patch,
  };
}

/** The same member whose Monthly membership ends on 31 March 2024. */
export function monthly_member(patch: Partial<MemberDetail> = {}): MemberDetail {
  const current = membership({ end_date: '2024-03-31', start_date: '2024-03-01', group_id: 'g1', price: 3000, created_at: '2024-03-01T09:00:00Z' });
  return detail_member({ current_membership: current, latest_membership: current, ...patch });
}

/** A paid, running Monthly membership as the member's page lists it. */
export function detail_membership(patch: Partial<MemberMembership> = {}): MemberMembership {
  return {
    id: 'ms-1',
    plan: { name: 'Monthly' },
    group: null,
    group_id: null,
    plan_id: 'p1',
    section_ids: null,
    sections: null,
    start_date: '2026-12-01',
    end_date: '2026-12-31',
    days_remaining: 15,
    sessions_total: null,
    sessions_used: 0,
    price: 3000,
    amount_paid: 3000,
    payment_method: 'cash',
    approved_by: null,
    status: 'active',
    is_active: true,
    is_upcoming: false,
    created_at: '2026-12-01T09:00:00Z',
    notes: null,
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

/** Serves member m-1's debts; returns the number of times they were fetched. */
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

/** The text a toast was given, whether a string or an element. */
export function toast_text(content: unknown): string {
  if (typeof content === 'string') return content;
  const { container, unmount } = render(<>{content as ReactNode}</>);
  const text = container.textContent ?? '';
  unmount();
  return text;
}
