import { keepPreviousData, queryOptions, type QueryClient } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { BinContents, MembersFilter, MembersPage } from '@/lib/members/types';

/** The query of the list: only filled values are sent. */
export function members_params(filter: MembersFilter): Record<string, string | number> {
  const params: Record<string, string | number> = { sort: filter.sort, page: filter.page };
  const q = filter.q.trim();
  if (q) params.q = q;
  if (filter.membership_state) params.membership_state = filter.membership_state;
  if (filter.has_debt) params.has_debt = 1;
  if (filter.ends_from) params.ends_from = filter.ends_from;
  if (filter.ends_to) params.ends_to = filter.ends_to;
  return params;
}

/** One page of the members list; the rows shown stay while the next page loads. */
export const members_query = (gymId: string, filter: MembersFilter) =>
  queryOptions({
    queryKey: ['members', gymId, filter],
    queryFn: ({ signal }) => api.page<MembersPage>(`/gyms/${gymId}/members`, members_params(filter), { signal }),
    placeholderData: keepPreviousData,
  });

/** The bin has no offline copy: a failure shows at once, without retries. */
export const member_bin_query = (gymId: string) =>
  queryOptions({
    queryKey: ['member-bin', gymId],
    queryFn: ({ signal }) => api.get<BinContents>(`/gyms/${gymId}/member-bin`, undefined, { signal }),
    retry: false,
  });

export const archive_member = (gymId: string, memberId: string) => api.delete<unknown>(`/gyms/${gymId}/members/${memberId}`);

export const cancel_with_refund = (gymId: string, memberId: string, membershipId: string) =>
  api.post<unknown>(`/gyms/${gymId}/members/${memberId}/memberships/${membershipId}/cancel`, { refund: true });

export const restore_members = (gymId: string, ids: string[]) => api.post<{ restored: string[] }>(`/gyms/${gymId}/member-bin/restore`, { ids });

export const delete_for_good = (gymId: string, ids: string[]) => api.post<{ deleted: number }>(`/gyms/${gymId}/member-bin/delete`, { ids });

export const empty_bin = (gymId: string) => api.delete<{ deleted: number }>(`/gyms/${gymId}/member-bin`);

/** Marks every listed gym query stale (`members` covers every filter's entry). */
export function invalidate(client: QueryClient, gymId: string, names: string[]): void {
  for (const name of names) void client.invalidateQueries({ queryKey: [name, gymId] });
}

/** Every money figure of the gym; each page that changes money calls it. */
export function refresh_revenue_queries(client: QueryClient, gymId: string): void {
  invalidate(client, gymId, ['stats', 'revenue', 'payments', 'payments-total', 'finances', 'finances-subscriptions']);
}
