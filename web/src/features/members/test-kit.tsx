import { http, HttpResponse } from 'msw';
import type { ReactElement } from 'react';
import type { Ability } from '@/lib/auth/types';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import type { MemberRow, MembershipSummaryData } from './types';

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
