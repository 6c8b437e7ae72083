import { queryOptions } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { Group, Plan, Section } from './types';

/** The gym's plans, hidden ones included (`all` 1); pages filter on `is_active`. */
export const plans_query = (gymId: string) =>
  queryOptions({ queryKey: ['plans', gymId], queryFn: () => api.get<Plan[]>(`/gyms/${gymId}/plans`, { all: 1 }) });

/** The gym's groups, inactive ones included. */
export const groups_query = (gymId: string) =>
  queryOptions({ queryKey: ['groups', gymId], queryFn: () => api.get<Group[]>(`/gyms/${gymId}/groups`, { all: 1 }) });

/** The gym's sections. */
export const sections_query = (gymId: string) =>
  queryOptions({ queryKey: ['sections', gymId], queryFn: () => api.get<Section[]>(`/gyms/${gymId}/sections`), staleTime: 60_000 });
