/** A gym as the platform administration lists it. */
export type AdminGym = {
  id: number | string;
  name: string;
  created_at: string | null;
  code: string;
  wilaya: string | null;
  city: string | null;
  active_members_count: number | null;
  is_verified: boolean;
};

/** A user account as the platform administration lists it. */
export type AdminUser = {
  id: number | string;
  name: string;
  avatar: string | null;
  email: string | null;
  phone: string | null;
  roles: string[];
  is_banned: boolean;
};

export type AdminPage<T> = { data: T[]; meta: { current_page: number; last_page: number; per_page: number; total: number } };

export const SUPER_ADMIN = 'super_admin';
