import { queryOptions } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import { load_roster } from '@/lib/offline/roster';
import type { LiveList } from './types';

export const LIVE_EVERY_MS = 3_000;
const TERMINALS_EVERY_MS = 60_000;

/** Today's arrivals from the server, read every 3 s, also while the window is in the background. */
export const live_query = (gymId: string) =>
  queryOptions({
    queryKey: ['live', gymId],
    queryFn: ({ signal }) => api.get<LiveList>(`/gyms/${gymId}/attendance/live`, undefined, { signal }),
    refetchInterval: LIVE_EVERY_MS,
    refetchIntervalInBackground: true,
  });

/** The fingerprint terminals that let people in, from this PC's check-in list. */
export const terminals_query = (gymId: string) =>
  queryOptions({
    queryKey: ['screen-terminals', gymId],
    queryFn: async () => {
      const list = await load_roster(gymId);
      const devices = Array.isArray(list?.devices) ? (list.devices as { serial_number?: unknown; direction?: unknown }[]) : [];
      return devices.filter((d) => typeof d.serial_number === 'string' && d.serial_number && d.direction !== 'out').map((d) => String(d.serial_number));
    },
    refetchInterval: TERMINALS_EVERY_MS,
  });
