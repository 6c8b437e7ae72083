/** The short form of a membership that member rows carry. */
export type MembershipSummaryData = {
  id: string;
  /** null: a custom membership. */
  plan: { id?: string; name: string } | null;
  group_id?: string | null;
  start_date: string;
  end_date: string;
  status: 'active' | 'expired' | 'canceled' | string;
  days_remaining: number | null;
  /** null: unlimited. */
  sessions_remaining: number | null;
  sessions_total?: number | null;
  sessions_used?: number;
  is_expiring_soon: boolean;
  is_upcoming: boolean;
  price?: number;
  amount_paid: number;
  created_at: string;
};

export type MemberStatus = 'active' | 'blocked' | 'archived';

/** One member of the members list. */
export type MemberRow = {
  id: string;
  full_name: string;
  member_number: number;
  photo: string | null;
  phone: string | null;
  status: MemberStatus;
  has_app: boolean;
  /** Holds a change made offline that the server has not received yet. */
  pending_sync: boolean;
  current_membership: MembershipSummaryData | null;
  latest_membership: MembershipSummaryData | null;
  balance_due: number;
  last_checkin_at: string | null;
};

export type MembersPage = {
  data: MemberRow[];
  meta: { total: number; current_page: number; last_page: number; per_page?: number };
};

export type MembershipState = '' | 'active' | 'expiring' | 'expired' | 'none';

export const SORTS = ['recent', 'name', 'number', 'last_visit', 'end_asc', 'end_desc', 'start_desc', 'start_asc'] as const;
export type MemberSort = (typeof SORTS)[number];

/** What the members list shows; one cache entry per filter. */
export type MembersFilter = {
  q: string;
  membership_state: MembershipState;
  has_debt: boolean;
  sort: MemberSort;
  ends_from: string;
  ends_to: string;
  page: number;
};

/** A member waiting in the bin. */
export type BinMember = {
  id: string;
  full_name: string;
  member_number: number;
  photo: string | null;
  phone: string | null;
  deleted_at: string;
  purge_at: string | null;
};

export type BinContents = { members: BinMember[]; days?: number | null };

/** The membership sale form, every value held as text while editing. */
export type MembershipValues = {
  plan_id: string;
  group_id: string;
  start_date: string;
  mode: 'duration' | 'end_date';
  duration_days: string;
  end_date: string;
  sessions_total: string;
  price: string;
  amount_paid: string;
  payment_method: string;
  notes: string;
};

/** What a membership sale sends. */
export type MembershipBody = {
  plan_id: string | null;
  group_id: string | null;
  start_date: string | null;
  duration_days: number | null;
  end_date: string | null;
  sessions_total: number | null;
  price: number | null;
  amount_paid: number | null;
  payment_method: string;
  notes: string | null;
};

/** A member's membership as the archive dialog needs it. */
export type ArchivableMembership = Pick<MembershipSummaryData, 'id' | 'plan' | 'status' | 'amount_paid' | 'created_at'>;
