import { gym_now, load_roster } from '@/lib/offline/roster';
import { days_between, gym_local_time } from './time';
import { roster_with_pending_members } from './pending';
import type { CheckinList, CheckinMember, LatestMembership, RosterMembership } from './types';

/** Members found for a manual check-in while the server cannot be asked. */

export const OFFLINE_SEARCH_LIMIT = 8;
const EXPIRING_DAYS = 7;

export type SearchMembership = {
  id: string;
  plan_name: string | null;
  plan: { name: string | null };
  start_date: string;
  end_date: string;
  sessions_total: number | null;
  sessions_remaining: number | null;
};

export type OfflineSearchMember = Pick<
  CheckinMember,
  'id' | 'member_number' | 'full_name' | 'phone' | 'photo' | 'status' | 'card_code' | 'badge_number' | 'device_pin'
> & {
  current_membership: (SearchMembership & { days_remaining: number; is_expiring_soon: boolean }) | null;
  latest_membership: (SearchMembership & { is_upcoming: boolean }) | null;
};

function shown(m: RosterMembership | LatestMembership): SearchMembership {
  return {
    id: m.id,
    plan_name: m.plan_name ?? null,
    plan: { name: m.plan_name ?? null },
    start_date: m.start_date,
    end_date: m.end_date,
    sessions_total: m.sessions_total ?? null,
    sessions_remaining: m.sessions_remaining ?? null,
  };
}

function matches(member: CheckinMember, text: string): boolean {
  if (
    String(member.full_name ?? '')
      .toLowerCase()
      .includes(text)
  )
    return true;
  // The member number as written: "007" is not member 7.
  if (/^\d+$/.test(text) && member.member_number !== null && String(member.member_number) === text) return true;
  const digits = text.replace(/\D/g, '');
  if (
    digits.length >= 6 &&
    String(member.phone ?? '')
      .replace(/\D/g, '')
      .includes(digits.slice(-9))
  )
    return true;
  return typeof member.card_code === 'string' && member.card_code === text.toUpperCase();
}

function result_of(member: CheckinMember, today: string): OfflineSearchMember {
  const memberships = Array.isArray(member.memberships) ? member.memberships : [];
  const current = memberships.find((m) => m.start_date <= today && today <= m.end_date) ?? null;
  const latest = current ? null : (member.latest_membership ?? null);
  const days = current ? days_between(today, current.end_date) : 0;
  return {
    id: member.id,
    member_number: member.member_number ?? null,
    full_name: member.full_name,
    phone: member.phone ?? null,
    photo: member.photo ?? null,
    status: member.status,
    card_code: member.card_code ?? null,
    badge_number: member.badge_number ?? null,
    device_pin: member.device_pin ?? null,
    current_membership: current ? { ...shown(current), days_remaining: days, is_expiring_soon: days <= EXPIRING_DAYS } : null,
    latest_membership: latest ? { ...shown(latest), is_upcoming: latest.start_date > today } : null,
  };
}

/** Up to 8 members of a list matching the text, in list order. */
export function search_list(list: CheckinList, text: string, now: number): OfflineSearchMember[] {
  const wanted = String(text ?? '')
    .trim()
    .toLowerCase();
  // The gym's own calendar day: near midnight the UTC date is another day.
  const today = gym_local_time(now, list.gym?.timezone).date;
  const found: OfflineSearchMember[] = [];
  for (const member of list.members) {
    if (found.length >= OFFLINE_SEARCH_LIMIT) break;
    if (member.status === 'archived' || !matches(member, wanted)) continue;
    found.push(result_of(member, today));
  }
  return found;
}

/** The members of the gym's check-in list (with this PC's pending changes) matching the text; none without a list. */
export async function search_members_offline(gymId: string, text: string): Promise<OfflineSearchMember[]> {
  let list: CheckinList | null = null;
  try {
    list = (await load_roster(gymId)) as unknown as CheckinList | null;
    if (list) list = await roster_with_pending_members(gymId, list).catch(() => list as CheckinList);
  } catch {
    list = null;
  }
  if (!list) return [];
  return search_list(list, text, gym_now(list));
}
