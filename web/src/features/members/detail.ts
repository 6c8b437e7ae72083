import { queryOptions, type QueryClient } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { MembershipSummaryData, MemberStatus } from '@/lib/members/types';

/** One membership of a member's page, newest first in the answer. */
export type MemberMembership = {
  id: string;
  plan: { name: string; sport?: string | null } | null;
  group: { name: string } | null;
  group_id: string | null;
  plan_id: string | null;
  /** null: every section. */
  section_ids: string[] | null;
  sections: { name: string }[] | null;
  start_date: string;
  end_date: string;
  days_remaining: number | null;
  /** null: unlimited. */
  sessions_total: number | null;
  sessions_used: number;
  price: number;
  amount_paid: number;
  payment_method: string | null;
  approved_by: { name: string } | null;
  status: 'active' | 'expired' | 'canceled' | 'pending' | string;
  is_active: boolean;
  is_upcoming: boolean;
  created_at: string;
  notes: string | null;
};

/** The member of a member's page. */
export type MemberDetail = {
  id: string;
  full_name: string;
  member_number: number;
  photo: string | null;
  status: MemberStatus;
  phone: string | null;
  notes: string | null;
  joined_at: string | null;
  checkins_count?: number;
  checkin_code: string | null;
  device_pin: string | null;
  badge_number: string | null;
  gender: 'male' | 'female' | null;
  date_of_birth: string | null;
  has_app: boolean;
  has_id_card: boolean;
  link_code_expires_at: string | null;
  pending_sync: boolean;
  balance_due: number;
  current_membership: MembershipSummaryData | null;
  latest_membership: MembershipSummaryData | null;
};

export type MemberVisit = {
  id: string;
  checked_in_at: string;
  method: string;
  section_name: string | null;
  recorded_by: { name: string } | null;
  is_voided: boolean;
};

export type MemberPayment = {
  id: string;
  amount: number;
  currency: string;
  status: string;
  payment_method: string | null;
  paid_at: string;
};

export type MemberDetailAnswer = {
  member: MemberDetail;
  memberships: MemberMembership[];
  recent_checkins: MemberVisit[];
  payments: MemberPayment[];
  sports?: string[];
  /** Whether the member saved a face for face check-in, and when. */
  face?: MemberFaceState;
};

export type MemberFaceState = { enrolled: boolean; enrolled_at: string | null } | null;

/** One member with everything their page shows. */
export const member_query = (gymId: string, memberId: string) =>
  queryOptions({
    queryKey: ['member', gymId, memberId],
    queryFn: ({ signal }) => api.get<MemberDetailAnswer>(`/gyms/${gymId}/members/${memberId}`, undefined, { signal }),
  });

/** Marks the member's page and the members list stale. */
export function refresh_member(client: QueryClient, gymId: string, memberId: string): void {
  void client.invalidateQueries({ queryKey: ['member', gymId, memberId] });
  void client.invalidateQueries({ queryKey: ['members', gymId] });
}
