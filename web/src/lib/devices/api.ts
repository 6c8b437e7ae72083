import { keepPreviousData, queryOptions, type QueryClient } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { AttendanceSettings, Device, DeviceList, DeviceShow, DeviceUsersPage, LinkedFilter, MemberDeviceStatus, SearchPage } from './types';

const DEVICES_EVERY_MS = 15_000;
const DEVICE_BUSY_MS = 3_000;
const DEVICE_IDLE_MS = 15_000;
const MEMBER_BUSY_MS = 2_000;
const MEMBER_IDLE_MS = 20_000;

export const USERS_PER_PAGE = 25;
export const MEMBER_SEARCH_SIZE = 8;

/** A device with commands still on their way is read every 3 s, else every 15 s. */
export function device_refetch_ms(data: DeviceShow | undefined): number {
  return (data?.device.open_commands_count ?? 0) > 0 ? DEVICE_BUSY_MS : DEVICE_IDLE_MS;
}

/** A member's device status is read every 2 s while a command waits or is on the terminal, else every 20 s. */
export function member_device_refetch_ms(data: MemberDeviceStatus | undefined): number {
  const busy = (data?.devices ?? []).some((device) => device.commands.some((c) => c.status === 'pending' || c.status === 'sent'));
  return busy ? MEMBER_BUSY_MS : MEMBER_IDLE_MS;
}

export const devices_query = (gymId: string) =>
  queryOptions({
    queryKey: ['devices', gymId],
    queryFn: ({ signal }) => api.get<DeviceList>(`/gyms/${gymId}/devices`, undefined, { signal }),
    refetchInterval: DEVICES_EVERY_MS,
  });

export const device_query = (gymId: string, deviceId: string) =>
  queryOptions({
    queryKey: ['device', gymId, deviceId],
    queryFn: ({ signal }) => api.get<DeviceShow>(`/gyms/${gymId}/devices/${deviceId}`, undefined, { signal }),
    refetchInterval: (query) => device_refetch_ms(query.state.data),
  });

export type UsersFilter = { q: string; linked: LinkedFilter; page: number };

/** One page of a terminal's people; the rows shown stay while the next page loads. */
export const device_users_query = (gymId: string, deviceId: string, filter: UsersFilter, per_page = USERS_PER_PAGE) =>
  queryOptions({
    queryKey: ['device-users', gymId, deviceId, filter, per_page],
    queryFn: ({ signal }) =>
      api.page<DeviceUsersPage>(
        `/gyms/${gymId}/devices/${deviceId}/users`,
        { q: filter.q.trim() || undefined, linked: filter.linked, page: filter.page, per_page },
        { signal },
      ),
    placeholderData: keepPreviousData,
  });

export const member_device_query = (gymId: string, memberId: string) =>
  queryOptions({
    queryKey: ['member-device', gymId, memberId],
    queryFn: ({ signal }) => api.get<MemberDeviceStatus>(`/gyms/${gymId}/members/${memberId}/device`, undefined, { signal }),
    refetchInterval: (query) => member_device_refetch_ms(query.state.data),
  });

export const attendance_settings_query = (gymId: string) =>
  queryOptions({
    queryKey: ['attendance-settings', gymId],
    queryFn: ({ signal }) => api.get<AttendanceSettings>(`/gyms/${gymId}/settings/attendance`, undefined, { signal }),
  });

/** The desk's member search (name, number, phone, card), 8 at most. */
export const member_search_query = (gymId: string, q: string) =>
  queryOptions({
    queryKey: ['member-search', gymId, q],
    queryFn: ({ signal }) => api.page<SearchPage>(`/gyms/${gymId}/attendance/members`, { q, per_page: MEMBER_SEARCH_SIZE }, { signal }),
    enabled: q.trim() !== '',
    placeholderData: keepPreviousData,
  });

export const device_api = {
  add: (gymId: string, body: { name: string; serial_number: string }) => api.post<Device>(`/gyms/${gymId}/devices`, body),
  update: (gymId: string, deviceId: string, body: { name: string } | { section_id: string | null } | { direction: 'in' | 'out' }) =>
    api.put<Device>(`/gyms/${gymId}/devices/${deviceId}`, body),
  remove: (gymId: string, deviceId: string) => api.delete<unknown>(`/gyms/${gymId}/devices/${deviceId}`),
  copy_fingerprints: (gymId: string, deviceId: string) => api.post<{ queued: number }>(`/gyms/${gymId}/devices/${deviceId}/copy-fingerprints`),
  sync_users: (gymId: string, deviceId: string) => api.post<unknown>(`/gyms/${gymId}/devices/${deviceId}/sync-users`),
  remove_user: (gymId: string, deviceId: string, pin: string | number) =>
    api.delete<unknown>(`/gyms/${gymId}/devices/${deviceId}/users/${encodeURIComponent(String(pin))}`),
  member_add: (gymId: string, memberId: string) => api.post<MemberDeviceStatus>(`/gyms/${gymId}/members/${memberId}/device`),
  member_remove: (gymId: string, memberId: string) => api.delete<MemberDeviceStatus>(`/gyms/${gymId}/members/${memberId}/device`),
  member_link: (gymId: string, memberId: string, pin: string | number) =>
    api.post<MemberDeviceStatus>(`/gyms/${gymId}/members/${memberId}/device/link`, { pin: String(pin) }),
  member_enroll: (gymId: string, memberId: string, deviceId: string) =>
    api.post<MemberDeviceStatus>(`/gyms/${gymId}/members/${memberId}/device/enroll`, { device_id: deviceId }),
  save_settings: (gymId: string, body: Partial<Pick<AttendanceSettings, 'share_fingerprints' | 'device_removal_days'>>) =>
    api.put<AttendanceSettings>(`/gyms/${gymId}/settings/attendance`, body),
};

/** Marks the listed queries of the gym stale (each name covers every entry under it). */
export function invalidate(client: QueryClient, gymId: string, names: string[]): void {
  for (const name of names) void client.invalidateQueries({ queryKey: [name, gymId] });
}

/** What a change to one terminal can alter. */
export function after_device_change(client: QueryClient, gymId: string): void {
  invalidate(client, gymId, ['device', 'device-users', 'devices']);
}
