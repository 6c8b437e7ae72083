import type { BadgeTone } from '@/components/ui';
import { one_of } from '@/lib/i18n';
import type { CheckinStatus } from '@/lib/checkin';
import type { MemberDetailAnswer, MemberMembership } from '../../detail';

/**
 * The member's sports: those the server gives, else the distinct sports of
 * the plans of the memberships running now or about to start.
 */
export function member_sports(answer: Pick<MemberDetailAnswer, 'sports' | 'memberships'>): string[] {
  if (answer.sports) return answer.sports;
  const sports = answer.memberships
    .filter((m) => m.status !== 'canceled' && (m.is_active || m.is_upcoming))
    .map((m) => m.plan?.sport)
    .filter((sport): sport is string => Boolean(sport));
  return [...new Set(sports)];
}

/** How full the sessions bar is, in per cent: never above 100 when more were used than bought. */
export function sessions_share(used: number, total: number): number {
  if (total <= 0) return 100;
  return Math.max(0, Math.min(100, (used / total) * 100));
}

/** The link code as the member reads it: "ABCD-EFGH". */
export function link_code_text(code: string): string {
  return code.length > 4 ? `${code.slice(0, 4)}-${code.slice(4)}` : code;
}

const STATUS_TONES = { active: 'success', expired: 'danger', canceled: 'neutral', pending: 'warning' } as const satisfies Record<string, BadgeTone>;
type ShownStatus = keyof typeof STATUS_TONES;

/** The badge of a membership of the history: one not started yet reads "Starts soon". */
export function membership_badge(membership: Pick<MemberMembership, 'status' | 'is_upcoming'>): { tone: BadgeTone; key: string } {
  if (membership.is_upcoming && membership.status !== 'canceled') return { tone: 'info', key: 'members.state.upcoming' };
  const status = one_of(Object.keys(STATUS_TONES) as ShownStatus[], membership.status);
  // A status the page does not know reads as the server writes it.
  return status ? { tone: STATUS_TONES[status], key: `membershipStatus.${status}` } : { tone: 'neutral', key: membership.status };
}

/** Which toast tells the result of a check-in asked from the member's page. */
export function checkin_toast(status: CheckinStatus): 'error' | 'info' | 'success' {
  if (status === 'denied') return 'error';
  if (status === 'already_checked_in' || status === 'queued') return 'info';
  return 'success';
}
