import { keepPreviousData, queryOptions, type QueryClient } from '@tanstack/react-query';
import { is_valid_period, type Period } from '@/lib/periods';
import { api } from '@/lib/api/client';
import type { Order, ProductUnit } from '@/lib/shop/types';

export const ORDER_TABS = ['completed', 'pending', 'canceled'] as const;
export type OrderTab = (typeof ORDER_TABS)[number];

export type OrdersPage = {
  data: Order[];
  meta: { current_page: number; last_page: number; total: number; per_page?: number };
};

/** `date` and `number` are '' when not filtered on. */
export type OrdersFilter = { status: OrderTab; page: number; date: string; number: string };

const PENDING_REFRESH_MS = 15_000;
const COUNT_REFRESH_MS = 30_000;

/**
 * One page of a tab of orders; the rows shown stay while the next page
 * loads and the app orders are asked again every 15 s. Without a date or a
 * number the key is the one of the sidebar's pending count, so the first
 * page of app orders and the count share one answer.
 */
export const orders_query = (gymId: string, { status, page, date, number }: OrdersFilter) => {
  const filtered = date !== '' || number !== '';
  return queryOptions({
    queryKey: filtered ? ['shop-orders', gymId, status, page, { date, number }] : ['shop-orders', gymId, status, page],
    queryFn: ({ signal }) => api.page<OrdersPage>(`/gyms/${gymId}/shop/orders`, { status, page, date: date || undefined, number: number || undefined }, { signal }),
    placeholderData: keepPreviousData,
    refetchInterval: status === 'pending' ? PENDING_REFRESH_MS : false,
  });
};

/** The number of app orders waiting, as the sidebar counts them. */
export const pending_count_query = (gymId: string) =>
  queryOptions({
    queryKey: ['shop-orders', gymId, 'pending', 1],
    queryFn: ({ signal }) => api.page<OrdersPage>(`/gyms/${gymId}/shop/orders`, { status: 'pending', page: 1 }, { signal }),
    refetchInterval: COUNT_REFRESH_MS,
  });

export type RefundAnswer = { money_back: number; debt_canceled: number };

export type RefundBody = { items: { item_id: string; quantity: number }[]; restock: boolean; reason: string | null };

export function cancel_order(gymId: string, orderId: string, reason: string): Promise<unknown> {
  return api.post(`/gyms/${gymId}/shop/orders/${orderId}/cancel`, reason ? { reason } : {});
}

export function complete_order(gymId: string, orderId: string, body: { amount_paid: number | null; payment_method: string }, idempotencyKey: string): Promise<Order> {
  return api.post<Order>(`/gyms/${gymId}/shop/orders/${orderId}/complete`, body, { idempotencyKey });
}

export function refund_order(gymId: string, orderId: string, body: RefundBody, idempotencyKey: string): Promise<RefundAnswer> {
  return api.post<RefundAnswer>(`/gyms/${gymId}/shop/orders/${orderId}/refund`, body, { idempotencyKey });
}

/** Asks again every list a change of the shop's records may have changed. */
export function refresh_shop(client: QueryClient, gymId: string, keys: readonly string[]): void {
  for (const key of keys) void client.invalidateQueries({ queryKey: [key, gymId] });
}

export type ReportProduct = { id: string; name: string; stock: number; unit?: ProductUnit; expires_on?: string | null; value?: number };

/** The shop's figures over a period, and its stock as it is today. */
export type ShopReport = {
  sales: {
    revenue: number;
    count: number;
    profit: number;
    margin: number | null;
    average: number;
    items: number;
    discounts: number;
    refunds: number;
    revenue_without_cost: number;
  };
  chart: { date: string; revenue: number; profit: number; sales: number }[];
  by_staff: { name: string; sales: number; revenue: number }[];
  by_method: { method: string | null; amount: number; count: number }[];
  top_products: { product_id: string; name: string; quantity: number; unit?: ProductUnit; revenue: number; profit: number; cost_known: boolean }[];
  stock: {
    value_at_cost: number;
    value_at_price: number;
    units: number;
    grams: number;
    without_cost: number;
    low: ReportProduct[];
    expiring: ReportProduct[];
    slow: ReportProduct[];
  };
  purchases: { total: number; count: number };
  losses: { value: number; items: number };
};

export const report_query = (gymId: string, period: Period) =>
  queryOptions({
    queryKey: ['shop-report', gymId, period],
    queryFn: ({ signal }) => api.get<ShopReport>(`/gyms/${gymId}/shop/report`, period, { signal }),
    // Only a real period is asked for: both dates set, the start not after the end.
    enabled: is_valid_period(period),
  });

/**
 * The idempotency key of a dialog's write: the same while the request stays
 * the same (a retry after a time-out is answered from the server's record),
 * a new one once the request changes.
 */
export function write_key(held: { current: { body: string; key: string } | null }, body: unknown, make: () => string): string {
  const text = JSON.stringify(body);
  if (held.current?.body !== text) held.current = { body: text, key: make() };
  return held.current.key;
}
