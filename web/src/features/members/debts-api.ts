import { queryOptions, type QueryClient } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { PaymentMethod } from '@/lib/members/membership';
import type { MembershipBody } from '@/lib/members/types';

/** One debt of a member; `settled_at` stays null while something is owed. */
export type DebtRow = {
  id: string;
  amount: number;
  paid_amount: number;
  remaining: number;
  description: string | null;
  /** The membership the debt comes from; null for any other debt. */
  membership: { id?: string; plan_name: string | null } | null;
  created_at: string;
  settled_at: string | null;
};

/** What the member owes and every debt, open ones first. */
export type DebtsAnswer = { balance_due: number; debts: DebtRow[] };

export const debts_key = (gymId: string, memberId: string) => ['member-debts', gymId, memberId] as const;

export const debts_query = (gymId: string, memberId: string) =>
  queryOptions({
    queryKey: debts_key(gymId, memberId),
    queryFn: ({ signal }) => api.get<DebtsAnswer>(`/gyms/${gymId}/members/${memberId}/debts`, undefined, { signal }),
  });

const member_path = (gymId: string, memberId: string) => `/gyms/${gymId}/members/${memberId}`;

export type NewDebt = { id: string; amount: number; description: string | null };

export const add_debt = (gymId: string, memberId: string, body: NewDebt, idempotencyKey: string) =>
  api.post<DebtsAnswer>(`${member_path(gymId, memberId)}/debts`, body, { idempotencyKey });

export type DebtPayment = { amount: number; payment_method: PaymentMethod };

export const pay_debts = (gymId: string, memberId: string, body: DebtPayment, idempotencyKey: string) =>
  api.post<DebtsAnswer>(`${member_path(gymId, memberId)}/debts/pay`, body, { idempotencyKey });

export const delete_debt = (gymId: string, memberId: string, debtId: string) => api.delete<DebtsAnswer>(`${member_path(gymId, memberId)}/debts/${debtId}`);

/** A sale carries the ids of the membership and of its debt, so that a retry names the same rows. */
export type SaleBody = MembershipBody & { id: string; debt_id: string };

export const sell_membership = (gymId: string, memberId: string, body: SaleBody, idempotencyKey: string) =>
  api.post<unknown>(`${member_path(gymId, memberId)}/memberships`, body, { idempotencyKey });

export type CancelBody = { refund: boolean; reason?: string };

export const cancel_membership = (gymId: string, memberId: string, membershipId: string, body: CancelBody, idempotencyKey: string) =>
  api.post<unknown>(`${member_path(gymId, memberId)}/memberships/${membershipId}/cancel`, body, { idempotencyKey });

/**
 * After a debt was added, paid or deleted: its answer becomes the member's
 * debts at once, and the pages that show what the member owes are marked
 * stale.
 */
export function debts_changed(client: QueryClient, gymId: string, memberId: string, answer: DebtsAnswer | null): void {
  if (answer) client.setQueryData(debts_key(gymId, memberId), answer);
  else void client.invalidateQueries({ queryKey: debts_key(gymId, memberId) });
  void client.invalidateQueries({ queryKey: ['member', gymId, memberId] });
  void client.invalidateQueries({ queryKey: ['members', gymId] });
  void client.invalidateQueries({ queryKey: ['live', gymId] });
}
