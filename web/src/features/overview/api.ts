import { queryOptions } from '@tanstack/react-query';
import type { MemberRow } from '@/lib/members';
import { api } from '@/lib/api/client';

/** The dashboard's figures; a figure the user may not see comes as null. */
export type DashboardStatistics = {
  active_members: number | null;
  total_members: number | null;
  checkins_today: number | null;
  pending_requests: number | null;
  monthly_revenue: number | null;
  expiring_memberships: number | null;
};

export type RevenueMonth = { month: string; revenue: number };

export const stats_query = (gymId: string) =>
  queryOptions({
    queryKey: ['stats', gymId],
    queryFn: ({ signal }) => api.get<{ statistics: DashboardStatistics }>(`/gyms/${gymId}/dashboard`, undefined, { signal }),
    refetchInterval: 60_000,
  });

export const revenue_query = (gymId: string) =>
  queryOptions({
    queryKey: ['revenue', gymId],
    queryFn: ({ signal }) => api.get<{ chart_data: RevenueMonth[] }>(`/gyms/${gymId}/dashboard/revenue-chart`, { months: 6 }, { signal }),
  });

export const EXPIRING_SHOWN = 6;

const EXPIRING_FILTER = { membership_state: 'expiring', sort: 'name', per_page: EXPIRING_SHOWN } as const;

/** The first members by name whose membership ends within the week. */
export const expiring_query = (gymId: string) =>
  queryOptions({
    queryKey: ['members', gymId, EXPIRING_FILTER],
    queryFn: ({ signal }) => api.page<{ data: MemberRow[] }>(`/gyms/${gymId}/members`, EXPIRING_FILTER, { signal }),
  });

/** The text before the first blank of a name. */
export function first_name(name: string | null | undefined): string {
  return (name ?? '').trim().split(/\s+/)[0] ?? '';
}

/** Today's visits as the attendance answers them. */
export type TodaySummary = { unique_members: number; by_hour: Record<string, number> };

/** The dashboard's today, the server's own day: no date sent, asked again every 30 s. */
export const attendance_today_query = (gymId: string) =>
  queryOptions({
    queryKey: ['attendance', gymId, 'today'],
    queryFn: ({ signal }) => api.get<{ summary: TodaySummary }>(`/gyms/${gymId}/attendance`, undefined, { signal }),
    refetchInterval: 30_000,
  });
