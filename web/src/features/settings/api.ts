import { queryOptions } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { AttendanceSettings, SettingsPatch } from './types';

export const attendance_settings_query = (gymId: string) =>
  queryOptions({
    queryKey: ['attendance-settings', gymId],
    queryFn: ({ signal }) => api.get<AttendanceSettings>(`/gyms/${gymId}/settings/attendance`, undefined, { signal }),
  });

/** Saves the changed fields only; the answer is the whole saved settings. */
export function save_attendance_settings(gymId: string, patch: SettingsPatch): Promise<AttendanceSettings> {
  return api.put<AttendanceSettings>(`/gyms/${gymId}/settings/attendance`, patch);
}
