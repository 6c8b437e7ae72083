import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { CashSession } from '@/lib/shop/types';

export type CashSessionsPage = {
  data: CashSession[];
  meta: { current_page: number; last_page: number; total: number; per_page?: number };
};

/** How often the cash page asks again what the open drawer should hold. */
export const CASH_REFRESH_MS = 30_000;

/** The open drawer with its live figures; null while the drawer is closed. */
export const cash_query = (gymId: string) =>
  queryOptions({
    queryKey: ['shop-cash', gymId],
    queryFn: ({ signal }) => api.get<CashSession | null>(`/gyms/${gymId}/shop/cash`, undefined, { signal }),
  });

/** One page of closed drawers, newest first; the page shown stays while the next one loads. */
export const cash_sessions_query = (gymId: string, page: number) =>
  queryOptions({
    queryKey: ['shop-cash-sessions', gymId, page],
    queryFn: ({ signal }) => api.page<CashSessionsPage>(`/gyms/${gymId}/shop/cash/sessions`, { page }, { signal }),
    placeholderData: keepPreviousData,
  });

/** Opens the drawer under the form's idempotency key, so that a retry never opens it twice. */
export function open_cash(gymId: string, opening_float: number, idempotencyKey: string): Promise<CashSession> {
  return api.post<CashSession>(`/gyms/${gymId}/shop/cash/open`, { opening_float }, { idempotencyKey });
}

export type CloseCashBody = { counted_cash: number; note: string | null };

export function close_cash(gymId: string, body: CloseCashBody, idempotencyKey: string): Promise<CashSession> {
  return api.post<CashSession>(`/gyms/${gymId}/shop/cash/close`, body, { idempotencyKey });
}
