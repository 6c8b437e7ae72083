export type Ability =
  | 'view_dashboard'
  | 'record_attendance'
  | 'sell_sessions'
  | 'approve_requests'
  | 'manage_members'
  | 'view_reports'
  | 'view_payments'
  | 'manage_plans'
  | 'sell_products'
  | 'manage_shop'
  | 'manage_gym'
  | 'manage_staff';

export type Role = 'owner' | 'manager' | 'receptionist' | 'trainer';

export type User = {
  id: number | string;
  name: string;
  phone?: string | null;
  email?: string | null;
  avatar?: string | null;
  roles?: string[];
  locale?: string | null;
};

export type Gym = {
  id: number | string;
  name: string;
  code: string;
  wilaya?: string | null;
  city?: string | null;
  address?: string | null;
  phone?: string | null;
  logo?: string | null;
  is_verified?: boolean;
  /** ISO code of the gym's money ("DZD" when absent). */
  currency?: string | null;
  /** IANA time zone of the gym's calendar. */
  timezone?: string | null;
};

/** One gym the signed-in user works for, with their role there and what it allows. */
export type GymEntry = { gym: Gym; role: Role; abilities: Ability[] };

export type RegisterForm = {
  name: string;
  phone: string;
  email?: string;
  password: string;
  password_confirmation: string;
  locale: string;
  gym: { name: string; wilaya: string; city: string; address: string; phone: string };
};

export type Registration = { user?: User; gym: Gym };
