import { queryOptions, useQuery } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { Role } from '@/lib/auth/types';
import type { Group, Plan, Section } from './types';

/** The gym's plans, hidden ones included (`all` 1); pages filter on `is_active`. */
export const plans_query = (gymId: string) => queryOptions({ queryKey: ['plans', gymId], queryFn: () => api.get<Plan[]>(`/gyms/${gymId}/plans`, { all: 1 }) });

/** The gym's groups, inactive ones included. */
export const groups_query = (gymId: string) => queryOptions({ queryKey: ['groups', gymId], queryFn: () => api.get<Group[]>(`/gyms/${gymId}/groups`, { all: 1 }) });

/** The gym's sections. */
export const sections_query = (gymId: string) =>
  queryOptions({ queryKey: ['sections', gymId], queryFn: () => api.get<Section[]>(`/gyms/${gymId}/sections`), staleTime: 60_000 });

/** The gym's sections, for every page that places things in them. */
export function use_sections(gymId: string) {
  return useQuery(sections_query(gymId));
}

/** A member of a group's roster: someone whose current membership is for the group. */
export type GroupMember = {
  id: string;
  full_name: string;
  photo: string | null;
  phone: string | null;
  current_membership: { end_date: string } | null;
};

export const group_members_query = (gymId: string, groupId: string) =>
  queryOptions({
    queryKey: ['group-members', gymId, groupId],
    queryFn: () => api.get<GroupMember[]>(`/gyms/${gymId}/groups/${groupId}/members`),
  });

/** One person on the gym's staff. */
export type StaffEntry = { id: number | string; role: Role; user: { id: number | string; name: string } };

export const staff_query = (gymId: string) => queryOptions({ queryKey: ['staff', gymId], queryFn: () => api.get<StaffEntry[]>(`/gyms/${gymId}/staff`) });

/** What a plan's form sends: the plan without what the server keeps (id, active, the sections' names). */
export type PlanBody = Omit<Plan, 'id' | 'is_active' | 'sections'>;

export type SectionBody = { name: string; counts_at_door: boolean; sport: string | null };

/** What a group's form sends: the group without what the server keeps (id, active, the member count, the coach's account). */
export type GroupBody = Omit<Group, 'id' | 'is_active' | 'members_count' | 'coach'>;

/** Creates the plan, or saves it over the plan `id`. */
export function save_plan(gymId: string, id: string | null, body: PlanBody): Promise<unknown> {
  return id ? api.put(`/gyms/${gymId}/plans/${id}`, body) : api.post(`/gyms/${gymId}/plans`, body);
}

export function toggle_plan(gymId: string, id: string): Promise<unknown> {
  return api.post(`/gyms/${gymId}/plans/${id}/toggle-status`);
}

export function delete_plan(gymId: string, id: string): Promise<unknown> {
  return api.delete(`/gyms/${gymId}/plans/${id}`);
}

export function save_section(gymId: string, id: string | null, body: SectionBody): Promise<unknown> {
  return id ? api.put(`/gyms/${gymId}/sections/${id}`, body) : api.post(`/gyms/${gymId}/sections`, body);
}

export function delete_section(gymId: string, id: string): Promise<unknown> {
  return api.delete(`/gyms/${gymId}/sections/${id}`);
}

export function save_group(gymId: string, id: string | null, body: GroupBody): Promise<unknown> {
  return id ? api.put(`/gyms/${gymId}/groups/${id}`, body) : api.post(`/gyms/${gymId}/groups`, body);
}

export function set_group_active(gymId: string, id: string, is_active: boolean): Promise<unknown> {
  return api.put(`/gyms/${gymId}/groups/${id}`, { is_active });
}

export function delete_group(gymId: string, id: string): Promise<unknown> {
  return api.delete(`/gyms/${gymId}/groups/${id}`);
}
