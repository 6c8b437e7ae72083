import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import type { MemberRow } from '@/lib/members';
import { api } from '@/lib/api/client';
import type { Period } from '@/lib/periods';

export const SOURCES = ['membership', 'debt', 'drop_in', 'shop', 'other'] as const;
export type PaymentSource = (typeof SOURCES)[number];

export type FinanceSummary = {
  money_in: number;
  payments_count: number;
  by_source: { source: PaymentSource | string; amount: number; count: number }[];
  by_method: { method: string | null; amount: number; count: number }[];
  refunded: number;
  refunds_count: number;
  debts: { outstanding: number; debtors: number };
  subscriptions: {
    sold: number;
    value: number;
    canceled: number;
    active: number;
    expiring: number;
    /** plan_id null: custom subscriptions. */
    by_plan: { plan_id: string | number | null; name: string | null; count: number; amount: number }[];
  };
  /** One entry per month ("YYYY-MM") or day ("YYYY-MM-DD"), as the server groups the period. */
  chart: { period: string; amount: number }[];
};

export type PageMeta = { current_page: number; last_page: number; per_page?: number; total?: number };

export type Payment = {
  id: string | number;
  paid_at: string;
  amount: number;
  currency: string;
  status: 'succeeded' | 'refunded' | string;
  payment_method: string | null;
  source?: string | null;
  member: { id: string | number; full_name: string } | null;
  gym_drop_in_id?: string | number | null;
  drop_in_name?: string | null;
  membership?: { plan?: { name: string | null } | null } | null;
  description: string | null;
  recorded_by: { name: string } | null;
};

/** A page of payments; `meta.sum` (the whole filtered query's amounts) only for readers of the reports. */
export type PaymentsPage = { data: Payment[]; meta: PageMeta & { total: number; sum?: number | null } };

export type SoldSubscription = {
  id: string | number;
  created_at: string;
  member: { id: string | number; full_name: string } | null;
  plan_name: string | null;
  group_name: string | null;
  status: string;
  end_date: string | null;
  sold_by: string | null;
  amount_paid: number;
  price: number;
};

export type SubscriptionsPage = { data: SoldSubscription[]; meta: PageMeta };

export type PaymentsFilter = Period & { page: number; source?: PaymentSource; status?: 'succeeded' | 'refunded'; per_page?: number };

/** The list's query: the end date covers its whole last day. */
export function payments_params(filter: PaymentsFilter): Record<string, string | number> {
  const params: Record<string, string | number> = {
    page: filter.page,
    start_date: filter.start_date,
    end_date: `${filter.end_date} 23:59:59`,
  };
  if (filter.source) params.source = filter.source;
  if (filter.status) params.status = filter.status;
  if (filter.per_page) params.per_page = filter.per_page;
  return params;
}

export const finances_query = (gymId: string, period: Period) =>
  queryOptions({
    queryKey: ['finances', gymId, period],
    queryFn: ({ signal }) => api.get<FinanceSummary>(`/gyms/${gymId}/finances`, { ...period }, { signal }),
  });

export const sold_subscriptions_query = (gymId: string, period: Period, page: number) =>
  queryOptions({
    queryKey: ['finances-subscriptions', gymId, period, page],
    queryFn: ({ signal }) => api.page<SubscriptionsPage>(`/gyms/${gymId}/finances/subscriptions`, { ...period, page }, { signal }),
    placeholderData: keepPreviousData,
  });

export const payments_query = (gymId: string, filter: PaymentsFilter) =>
  queryOptions({
    queryKey: ['payments', gymId, filter],
    queryFn: ({ signal }) => api.page<PaymentsPage>(`/gyms/${gymId}/payments`, payments_params(filter), { signal }),
    placeholderData: keepPreviousData,
  });

/**
 * What the period's succeeded payments add up to: the server sums the whole
 * filtered query, so one row's page is enough to read it.
 */
export const payments_total_query = (gymId: string, period: Period) =>
  queryOptions({
    queryKey: ['payments-total', gymId, period],
    queryFn: async ({ signal }) => {
      const page = await api.page<PaymentsPage>(`/gyms/${gymId}/payments`, payments_params({ ...period, page: 1, status: 'succeeded', per_page: 1 }), { signal });
      return Number(page.meta.sum ?? 0) || 0;
    },
  });

export type DebtorsPage = { data: Pick<MemberRow, 'id' | 'full_name' | 'photo' | 'phone' | 'balance_due'>[]; meta: PageMeta };

/** The members who owe, the largest balance first (an entry of the gym's `members` queries). */
export const debtors_query = (gymId: string, page: number) => {
  const filter = { has_debt: 1, sort: 'balance', page } as const;
  return queryOptions({
    queryKey: ['members', gymId, filter],
    queryFn: ({ signal }) => api.page<DebtorsPage>(`/gyms/${gymId}/members`, { ...filter }, { signal }),
    placeholderData: keepPreviousData,
  });
};
