import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { AdminGym, AdminPage, AdminUser } from './types';

// The list stays on screen while the next page or search loads.
export const admin_gyms_query = (search: string, page: number) =>
  queryOptions({
    queryKey: ['admin-gyms', search, page],
    queryFn: ({ signal }) => api.page<AdminPage<AdminGym>>('/admin/gyms', { search: search || undefined, page }, { signal }),
    placeholderData: keepPreviousData,
  });

export const admin_users_query = (search: string, page: number) =>
  queryOptions({
    queryKey: ['admin-users', search, page],
    queryFn: ({ signal }) => api.page<AdminPage<AdminUser>>('/admin/users', { search: search || undefined, page }, { signal }),
    placeholderData: keepPreviousData,
  });

export const admin_api = {
  toggle_verification: (gymId: AdminGym['id']) => api.post<unknown>(`/admin/gyms/${gymId}/toggle-verification`),
  toggle_ban: (userId: AdminUser['id']) => api.post<unknown>(`/admin/users/${userId}/toggle-ban`),
};
