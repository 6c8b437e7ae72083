import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import type { MemberRow, MembershipBody, MembershipSummaryData } from '@/lib/members';
import { api } from '@/lib/api/client';

export const REQUEST_STATUSES = ['pending', 'approved', 'rejected'] as const;
export type RequestStatus = (typeof REQUEST_STATUSES)[number];

/** What a member asked for from the app: to join the gym, or (with `member`) to renew. */
export type SubscriptionRequest = {
  id: string;
  /** null once the app account is gone. */
  user: { id: string; name: string | null; avatar: string | null; phone: string | null; email?: string | null; has_id_card: boolean } | null;
  /** The member renewing; null for someone who is not a member yet. */
  member: {
    id: string;
    member_number: number;
    status: MemberRow['status'];
    current_membership: MembershipSummaryData | null;
    latest_membership: MembershipSummaryData | null;
  } | null;
  plan: { id: string; name: string; price: number; duration_days: number } | null;
  message: string | null;
  status: RequestStatus;
  rejection_reason: string | null;
  decided_by: { name: string } | null;
  decided_at: string | null;
  created_at: string;
  /** Where the ID card the user sent is read; null when they sent none. */
  id_card_path: string | null;
};

export type RequestsPage = {
  data: SubscriptionRequest[];
  meta: { current_page: number; last_page: number; total: number; per_page?: number };
};

export type RequestsFilter = { status: RequestStatus; page: number; q: string };

const PENDING_REFRESH_MS = 10_000;

/** The name the desk sees for the requester: "?" when the account has none (or is gone). */
export const requester_name = (request: SubscriptionRequest): string => request.user?.name || '?';

/**
 * One page of a tab of requests; the cards shown stay while the next page
 * loads, and the pending tab is asked again every 10 s. The search text is
 * in the key only when there is one, so the first pending page is the same
 * cache entry as the pending count of the front-desk tabs.
 */
export const requests_query = (gymId: string, { status, page, q }: RequestsFilter) => {
  const search = q.trim();
  return queryOptions({
    queryKey: search ? ['requests', gymId, status, page, search] : ['requests', gymId, status, page],
    queryFn: ({ signal }) => api.page<RequestsPage>(`/gyms/${gymId}/subscription-requests`, { status, page, ...(search ? { q: search } : {}) }, { signal }),
    placeholderData: keepPreviousData,
    refetchInterval: status === 'pending' ? PENDING_REFRESH_MS : false,
  });
};

export function approve_request(gymId: string, id: string, body: MembershipBody): Promise<unknown> {
  return api.post(`/gyms/${gymId}/subscription-requests/${id}/approve`, body);
}

export function reject_request(gymId: string, id: string, reason: string): Promise<unknown> {
  const text = reason.trim();
  return api.post(`/gyms/${gymId}/subscription-requests/${id}/reject`, text ? { reason: text } : {});
}
