import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import '@/lib/i18n';
import type { CheckinResult } from '@/lib/checkin';
import { checkin_result } from '@/testing/fixtures';
import { CheckinResultCard } from './checkin-result-card';

const member = { id: 'm1', member_number: 42, full_name: 'Samir Benali', photo: null, status: 'active' };
const membership = {
  id: 'ms1',
  plan_name: 'Musculation',
  start_date: '2025-03-01',
  end_date: '2025-03-31',
  days_remaining: 3,
  sessions_total: 12,
  sessions_remaining: 2,
};

function result(over: Partial<CheckinResult>): CheckinResult {
  return checkin_result({
    message: 'Welcome! Check-in saved.',
    member,
    membership,
    ...over,
  });
}

const tile = (label: string) => screen.getByText(label).parentElement!;

describe('CheckinResultCard', () => {
  it('shows a grant with the member, the three tiles and the warnings', () => {
    render(<CheckinResultCard result={result({ warnings: ['expires_soon', 'few_sessions_left'] })} />);
    const card = screen.getByRole('region', { name: 'Access granted' });
    expect(card).toHaveAttribute('data-status', 'granted');
    expect(within(card).getByText('Welcome! Check-in saved.')).toBeInTheDocument();
    expect(within(card).getByText('Samir Benali')).toBeInTheDocument();
    expect(within(card).getByText('#42')).toBeInTheDocument();
    expect(tile('Plan')).toHaveTextContent('Musculation');
    expect(tile('Days left')).toHaveTextContent('3');
    expect(tile('Days left')).toHaveAttribute('data-highlight', 'true');
    expect(tile('Sessions left')).toHaveTextContent('2');
    expect(tile('Sessions left')).toHaveAttribute('data-highlight', 'true');
    expect(screen.getByText('Membership ends in 3 days — remind them to renew')).toBeInTheDocument();
    expect(screen.getByText('Only 2 sessions left')).toBeInTheDocument();
    expect(screen.queryByText(/No internet/)).toBeNull();
    expect(screen.queryByText(/Last membership/)).toBeNull();
  });

  it('shows unlimited sessions, a custom plan and no highlight when plenty is left', () => {
    render(
      <CheckinResultCard
        result={result({
          status: 'already_checked_in',
          message: 'Already checked in recently.',
          membership: { ...membership, plan_name: null, days_remaining: 4, sessions_total: null, sessions_remaining: null },
        })}
      />,
    );
    expect(screen.getByRole('region', { name: 'Already checked in' })).toHaveAttribute('data-status', 'already_checked_in');
    expect(tile('Plan')).toHaveTextContent('Custom');
    expect(tile('Sessions left')).toHaveTextContent('∞');
    expect(tile('Sessions left')).not.toHaveAttribute('data-highlight');
    expect(tile('Days left')).not.toHaveAttribute('data-highlight');
  });

  it('shows a denial made on this PC with the last membership', () => {
    render(<CheckinResultCard result={result({ status: 'denied', reason: 'no_active_membership', message: 'No active membership.', offline: true })} />);
    expect(screen.getByRole('region', { name: 'Access denied' })).toHaveAttribute('data-status', 'denied');
    expect(screen.getByText('No internet: decided on this PC with the saved member list.')).toBeInTheDocument();
    expect(screen.getByText(/^Last membership: .+ → .+$/)).toBeInTheDocument();
  });

  it('notes a grant decided on this PC', () => {
    render(<CheckinResultCard result={result({ offline: true })} />);
    expect(screen.getByText('No internet: decided on this PC and saved. It is sent when the internet is back.')).toBeInTheDocument();
  });

  it('shows a queued request without member, membership or on-PC note', () => {
    render(
      <CheckinResultCard
        result={result({ status: 'queued', message: 'Saved on this PC. The server checks it when the internet is back.', offline: true, member: null, membership: null })}
      />,
    );
    const card = screen.getByRole('region', { name: 'Saved offline' });
    expect(card).toHaveAttribute('data-status', 'queued');
    expect(screen.queryByText(/No internet/)).toBeNull();
    expect(screen.queryByText('Plan')).toBeNull();
    expect(screen.queryByText(/^#/)).toBeNull();
  });
});
