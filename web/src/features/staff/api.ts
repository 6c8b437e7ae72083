import { queryOptions } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { GivenRole, NewStaff, StaffEntry } from './types';

/** The error code of an added login that has no account yet: a name and a password create one. */
export const ACCOUNT_DETAILS_REQUIRED = 'staff_account_details_required';

export const staff_query = (gymId: string) =>
  queryOptions({ queryKey: ['staff', gymId], queryFn: ({ signal }) => api.get<StaffEntry[]>(`/gyms/${gymId}/staff`, undefined, { signal }) });

export const staff_api = {
  add: (gymId: string, body: NewStaff, idempotencyKey: string) => api.post<unknown>(`/gyms/${gymId}/staff`, body, { idempotencyKey }),
  set_role: (gymId: string, entryId: StaffEntry['id'], role: GivenRole) => api.put<unknown>(`/gyms/${gymId}/staff/${entryId}`, { role }),
  remove: (gymId: string, entryId: StaffEntry['id']) => api.delete<unknown>(`/gyms/${gymId}/staff/${entryId}`),
};
