import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { format_date } from '@/lib/format';
import { purge_countdown } from './bin-countdown';
import { DebtBadge, MemberStatusBadge } from '@/components/members/member-badges';
import { choose_plan, debt_of, membership_body, membership_defaults, valid_until } from '@/lib/members/membership';
import { removal_allowed } from './removal';
import { member, membership, plan } from './test-kit';
import type { MembershipValues } from '@/lib/members/types';

describe('member status badge', () => {
  it.each([
    {
      case: 'an expiring current membership',
      row: member({ current_membership: membership({ is_expiring_soon: true, days_remaining: 3 }) }),
      text: 'Ends in 3 days',
    },
    { case: 'a running membership', row: member({ current_membership: membership() }), text: 'Active' },
    { case: 'a blocked member with a running membership', row: member({ status: 'blocked', current_membership: membership() }), text: 'Blocked' },
    { case: 'an archived member', row: member({ status: 'archived', latest_membership: membership() }), text: 'Archived' },
    { case: 'a membership yet to start', row: member({ latest_membership: membership({ is_upcoming: true }) }), text: 'Starts soon' },
    { case: 'a membership that ended', row: member({ latest_membership: membership({ status: 'expired' }) }), text: 'Expired' },
    { case: 'no membership at all', row: member(), text: 'No membership' },
  ])('$case shows "$text"', ({ row, text }) => {
    render(<MemberStatusBadge member={row} />);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('debt badge shows what is owed, and nothing when the balance is zero', () => {
    const { container, rerender } = render(<DebtBadge amount={1500} />);
    expect(container).toHaveTextContent('Owes 1,500 DA');
    rerender(<DebtBadge amount={0} />);
    expect(container).toBeEmptyDOMElement();
  });
});

const quarter = plan({ id: 'p3', name: 'Quarter, 36 sessions', price: 7500, duration_days: 90, sessions_limit: 36 });

const form = (patch: Partial<MembershipValues>): MembershipValues => ({ ...membership_defaults(null, '2026-12-16'), ...patch });

describe('membership form rules', () => {
  it.each([
    { case: 'part paid', values: form({ price: '3000', amount_paid: '2000' }), paid: 2000, price: 3000, debt: 1000 },
    { case: 'paid left empty', values: form({ price: '3000', amount_paid: '' }), paid: 3000, price: 3000, debt: null },
    { case: 'no price at all', values: form({ price: '', amount_paid: '' }), paid: null, price: null, debt: null },
    { case: 'paid in full', values: form({ price: '3000', amount_paid: '3000' }), paid: 3000, price: 3000, debt: null },
  ])('$case: price $price, paid $paid, debt $debt', ({ values, paid, price, debt }) => {
    const body = membership_body(values);
    expect(body.amount_paid).toBe(paid);
    expect(body.price).toBe(price);
    expect(debt_of(values)).toBe(debt);
  });

  it('sends only the length of the chosen mode, and nulls for empty texts', () => {
    expect(membership_body(form({ mode: 'end_date', end_date: '2027-01-10', duration_days: '30' }))).toMatchObject({
      duration_days: null,
      end_date: '2027-01-10',
      plan_id: null,
      group_id: null,
      sessions_total: null,
      notes: null,
    });
    expect(membership_body(form({ duration_days: '30', end_date: '2027-01-10' }))).toMatchObject({ duration_days: 30, end_date: null });
  });

  it('choosing a plan fills the sale, and "Custom" forgets only the plan', () => {
    const chosen = choose_plan(form({ group_id: 'g1', start_date: '2027-01-01', payment_method: 'ccp' }), quarter);
    expect(chosen).toMatchObject({
      plan_id: 'p3',
      duration_days: '90',
      sessions_total: '36',
      price: '7500',
      amount_paid: '7500',
      group_id: 'g1',
      start_date: '2027-01-01',
      payment_method: 'ccp',
    });
    expect(choose_plan(chosen, null)).toEqual({ ...chosen, plan_id: '' });
  });

  describe('valid until', () => {
    const zone = process.env.TZ;
    afterEach(() => {
      process.env.TZ = zone;
    });

    it.each(['Pacific/Kiritimati', 'Pacific/Pago_Pago'])('31 January 2024 + 30 days ends on 1 March 2024 in %s', (tz) => {
      process.env.TZ = tz;
      const end = valid_until(form({ start_date: '2024-01-31', duration_days: '30' }));
      expect(end).toBe('2024-03-01');
      expect(format_date(end, { dateStyle: 'long' })).toBe('1 March 2024');
    });
  });
});

describe('bin countdown', () => {
  const now = Date.parse('2026-12-16T10:00:00Z');
  const at = (ms: number) => new Date(now + ms).toISOString();
  it.each([
    { left: '30 minutes', purge_at: at(30 * 60_000), expected: { soon: true } },
    { left: 'none (past)', purge_at: at(-5 * 60_000), expected: { soon: true } },
    { left: '25 hours', purge_at: at(25 * 3_600_000), expected: { soon: false, days: 2 } },
    { left: 'exactly 24 hours', purge_at: at(24 * 3_600_000), expected: { soon: false, days: 1 } },
  ])('$left left', ({ purge_at, expected }) => {
    expect(purge_countdown(purge_at, now)).toEqual(expected);
  });
});

describe('who may remove members', () => {
  const desktop = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/131.0 Safari/537.36';
  const phone = 'Mozilla/5.0 (Linux; Android 14; SM-A546B) Chrome/131.0 Mobile Safari/537.36';
  it.each([
    { who: 'a desk PC that may edit', canEdit: true, thisDevice: false, ua: desktop, allowed: true },
    { who: 'a phone that may edit but is not the editor', canEdit: true, thisDevice: false, ua: phone, allowed: false },
    { who: 'the phone that is the editor', canEdit: true, thisDevice: true, ua: phone, allowed: true },
    { who: 'a desk PC that may not edit', canEdit: false, thisDevice: false, ua: desktop, allowed: false },
  ])('$who: $allowed', ({ canEdit, thisDevice, ua, allowed }) => {
    expect(removal_allowed({ canEdit, thisDevice, deviceName: 'Front desk PC' }, ua)).toBe(allowed);
  });
});
