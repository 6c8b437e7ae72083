import { TEST_GYM } from '@/testing/in-gym';
import type { FinanceSummary, Payment } from './api';

export const GYM = TEST_GYM;

export function summary(patch: Partial<FinanceSummary> = {}): FinanceSummary {
  return {
    money_in: 50_000,
    payments_count: 12,
    by_source: [
      { source: 'membership', amount: 38_000, count: 8 },
      { source: 'debt', amount: 12_000, count: 4 },
      { source: 'shop', amount: 0, count: 0 },
    ],
    by_method: [
      { method: 'cash', amount: 45_000, count: 10 },
      { method: null, amount: 5_000, count: 2 },
    ],
    refunded: 3_000,
    refunds_count: 1,
    debts: { outstanding: 7_500, debtors: 3 },
    subscriptions: {
      sold: 9,
      value: 40_000,
      canceled: 1,
      active: 120,
      expiring: 6,
      by_plan: [
        { plan_id: 'p1', name: 'Monthly', count: 7, amount: 28_000 },
        { plan_id: null, name: null, count: 2, amount: 12_000 },
      ],
    },
    chart: [
      { period: '2024-03-01', amount: 20_000 },
      { period: '2024-03-02', amount: 30_000 },
    ],
    ...patch,
  };
}

export function payment(patch: Partial<Payment> = {}): Payment {
  return {
    id: 'pay-1',
    paid_at: '2024-03-05T10:00:00Z',
    amount: 4_000,
    currency: 'DZD',
    status: 'succeeded',
    payment_method: 'cash',
    member: { id: 'm-1', full_name: 'Karim Benali' },
    gym_drop_in_id: null,
    drop_in_name: null,
    membership: { plan: { name: 'Monthly' } },
    description: null,
    recorded_by: { name: 'Samia' },
    ...patch,
  };
}

export const page_of = <T>(data: T[], meta: Record<string, unknown> = {}) => ({
  data,
  meta: { current_page: 1, last_page: 1, per_page: 20, total: data.length, ...meta },
});
