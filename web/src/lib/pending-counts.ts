import { useQuery } from '@tanstack/react-query';
import { api } from '@/lib/api/client';

type PageAnswer = { meta?: { total?: number } };

/** What a sidebar item or a tab may count: pending subscription requests or shop orders. */
export type BadgeSource = 'requests' | 'orders';

const EVERY_30_S = 30_000;

/** The sidebar badges: pending subscription requests and pending shop orders. */
export function usePendingCounts(gym_id: string, can_requests: boolean, can_orders: boolean): Record<BadgeSource, number> {
  const requests = useQuery({
    queryKey: ['requests', gym_id, 'pending', 1],
    queryFn: ({ signal }) => api.page<PageAnswer>(`/gyms/${gym_id}/subscription-requests`, { status: 'pending', page: 1 }, { signal }),
    refetchInterval: EVERY_30_S,
    enabled: can_requests,
  });
  const orders = useQuery({
    queryKey: ['shop-orders', gym_id, 'pending', 1],
    queryFn: ({ signal }) => api.page<PageAnswer>(`/gyms/${gym_id}/shop/orders`, { status: 'pending', page: 1 }, { signal }),
    refetchInterval: EVERY_30_S,
    enabled: can_orders,
  });
  return {
    requests: can_requests ? (requests.data?.meta?.total ?? 0) : 0,
    orders: can_orders ? (orders.data?.meta?.total ?? 0) : 0,
  };
}
