import type { Role } from '@/lib/auth/types';

/** One person who may use the gym's dashboard. */
export type StaffEntry = {
  id: number | string;
  role: Role;
  user: { id: number | string; name: string; avatar?: string | null; phone?: string | null; email?: string | null };
};

/** The roles that can be given, in the order they are offered. */
export const GIVEN_ROLES = ['manager', 'receptionist', 'trainer'] as const;
export type GivenRole = (typeof GIVEN_ROLES)[number];

export type NewStaff = { login: string; role: GivenRole; name?: string; password?: string };

/** Whether the signed-in user may give or change the manager role here: the owner, or a super admin. */
export function may_manage_managers(role: Role, is_super_admin: boolean): boolean {
  return role === 'owner' || is_super_admin;
}

/** The roles the signed-in user may give. */
export function offered_roles(managers: boolean): GivenRole[] {
  return GIVEN_ROLES.filter((role) => managers || role !== 'manager');
}
