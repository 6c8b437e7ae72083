import { add_memory_wiper } from '@/lib/session-data';
import { desk_view } from '@/lib/offline/desk-view';
import type { DeskView, LocalVisit, Row } from '@/lib/offline/types';
import { local_visits } from '@/lib/offline/visits';
import { member_by_id } from './lookup';
import type { CheckinList, CheckinMember, LatestMembership, RosterMembership, ScheduleEntry, TimeSlot } from './types';

/**
 * Members changed on this PC since the check-in list came (a sale, a new
 * member, a block...) are decided on their desk copy, so that the door
 * agrees with what the desk just did.
 */

const text_or_null = (value: unknown): string | null => (value === null || value === undefined || value === '' ? null : String(value));

const int_or_null = (value: unknown): number | null => {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? Math.trunc(n) : null;
};

const date_of = (value: unknown): string => (typeof value === 'string' ? value.slice(0, 10) : '');

function list_or_null<T>(value: unknown): T[] | null {
  return Array.isArray(value) && value.length > 0 ? (value as T[]) : null;
}

function name_of(rows: Row[] | undefined, id: unknown): string | null {
  if (id === null || id === undefined || id === '') return null;
  const row = (rows ?? []).find((r) => String(r.id) === String(id));
  return row ? text_or_null(row.name) : null;
}

/** The ids of this PC's visits that the desk view added to its check-ins (and to their memberships' used sessions). */
function visits_in_view(view: DeskView, visits: readonly LocalVisit[]): LocalVisit[] {
  const put_by_changes = new Set<string>();
  for (const job of view.jobs) {
    for (const effect of job.effects ?? []) if (effect.table === 'checkins' && effect.op === 'put') put_by_changes.add(String(effect.row.id));
  }
  return visits.filter((visit) => visit.consumesSession && view.checkins[visit.id] && !view.mirror.checkins?.[visit.id] && !put_by_changes.has(visit.id));
}

type Context = { view: DeskView; counted: LocalVisit[] };

/**
 * Sessions the copy says are used on a membership, leaving out the visits of
 * this PC that the desk view added to it: the engine counts those itself.
 */
function copy_sessions_used({ counted }: Context, membership: Row): number {
  const used = Number(membership.sessions_used) || 0;
  const added = counted.filter((visit) => visit.membershipId === membership.id).length;
  return Math.max(0, used - added);
}

function sessions_left(context: Context, membership: Row): number | null {
  const total = int_or_null(membership.sessions_total);
  return total === null ? null : Math.max(0, total - copy_sessions_used(context, membership));
}

function group_schedule(view: DeskView, groupId: unknown): ScheduleEntry[] | null {
  if (groupId === null || groupId === undefined || groupId === '') return null;
  const group = (view.mirror.groups ?? []).find((g) => String(g.id) === String(groupId));
  if (!group) return null;
  // A group without classes lets nobody in at its times.
  return Array.isArray(group.schedule) ? (group.schedule as ScheduleEntry[]) : [];
}

function rebuilt_member(context: Context, copy: Row, previous: CheckinMember | undefined): CheckinMember {
  const { view } = context;
  const today = view.today;
  const rows = view.membershipsOf[copy.id] ?? [];
  const previous_of = (id: string) => previous?.memberships?.find((m) => m.id === id);
  const memberships: RosterMembership[] = rows
    .filter((m) => {
      const left = sessions_left(context, m);
      return m.status === 'active' && date_of(m.end_date) >= today && (left === null || left > 0);
    })
    .sort((a, b) => (date_of(a.end_date) < date_of(b.end_date) ? -1 : date_of(a.end_date) > date_of(b.end_date) ? 1 : 0))
    .map((m) => {
      const before = previous_of(String(m.id));
      const days = list_or_null<unknown>(m.allowed_days);
      return {
        id: String(m.id),
        plan_name: name_of(view.mirror.plans, m.plan_id),
        group_name: name_of(view.mirror.groups, m.group_id),
        start_date: date_of(m.start_date),
        end_date: date_of(m.end_date),
        sessions_total: int_or_null(m.sessions_total),
        sessions_remaining: sessions_left(context, m),
        allowed_days: days ? days.map(Number) : null,
        time_slots: list_or_null<TimeSlot>(m.time_slots),
        weekly_limit: int_or_null(m.weekly_limit),
        visits_this_week: before ? before.visits_this_week : Number(m.visits_this_week) || 0,
        group_schedule: group_schedule(view, m.group_id),
        section_ids: list_or_null<unknown>(m.section_ids)?.map(String) ?? null,
        last_visit_at: before ? before.last_visit_at : null,
      };
    });

  let latest: Row | null = null;
  for (const m of rows) {
    if (m.status === 'canceled') continue;
    if (latest === null || date_of(m.end_date) > date_of(latest.end_date)) latest = m;
  }
  let latest_membership: LatestMembership | null = null;
  if (latest) {
    const remaining = sessions_left(context, latest);
    latest_membership = {
      id: String(latest.id),
      plan_name: name_of(view.mirror.plans, latest.plan_id),
      group_name: name_of(view.mirror.groups, latest.group_id),
      start_date: date_of(latest.start_date),
      end_date: date_of(latest.end_date),
      sessions_total: int_or_null(latest.sessions_total),
      sessions_remaining: remaining,
      sessions_exhausted: remaining === 0,
    };
  }

  return {
    id: String(copy.id),
    member_number: int_or_null(copy.member_number),
    full_name: String(copy.full_name ?? ''),
    phone: text_or_null(copy.phone),
    photo: text_or_null(copy.photo),
    status: String(copy.status ?? ''),
    card_code: text_or_null(copy.card_code),
    checkin_code: text_or_null(copy.checkin_code),
    device_pin: text_or_null(copy.device_pin),
    // The copy's badge number, else the list's: a member changed offline stays findable by a swipe.
    badge_number: text_or_null(copy.badge_number) ?? previous?.badge_number ?? null,
    pass_secret: previous?.pass_secret ?? null,
    medical_expires_on: text_or_null(copy.medical_expires_on),
    license_expires_on: text_or_null(copy.license_expires_on),
    last_checkin_at: previous ? previous.last_checkin_at : text_or_null(copy.last_checkin_at),
    memberships,
    latest_membership,
  };
}

/** The last overlay: the list it was made on, the rebuilt records (as text) and the list made. */
type Made = {
  list: CheckinList;
  records: string;
  made: CheckinList;
};

let last_made: Made | null = null;

// The overlay holds members in the clear: signing out drops it.
add_memory_wiper(() => {
  last_made = null;
});

/**
 * The list with the members that have queued changes taken from the desk
 * view; the list itself when there are none. While the same list gives the
 * same rebuilt members, the list made last time is given again (the same
 * object, so that its lookups stay indexed): a visit let in since then
 * leaves a rebuilt member as it was, the engine counting visits itself.
 */
export async function roster_with_pending_members(gymId: string, list: CheckinList): Promise<CheckinList> {
  const view = await desk_view(gymId, { onlyWithPendingMembers: true });
  if (!view || view.pendingMembers.size === 0) return list;
  const context: Context = { view, counted: visits_in_view(view, await local_visits(gymId)) };
  const records = new Map<string, CheckinMember | null>();
  for (const id of view.pendingMembers) {
    const copy = view.members[id];
    records.set(id, !copy || copy.status === 'archived' ? null : rebuilt_member(context, copy, member_by_id(list, id)));
  }
  const text = JSON.stringify([...records]);
  if (last_made && last_made.list === list && last_made.records === text) return last_made.made;
  const made = overlay(list, records);
  last_made = { list, records: text, made };
  return made;
}

/** The list with each pending member removed (null) or replaced, or added at the end when the list lacks it. */
function overlay(list: CheckinList, records: Map<string, CheckinMember | null>): CheckinList {
  const members: (CheckinMember | null)[] = [...list.members];
  const first_at = new Map<string, number>();
  members.forEach((member, at) => {
    if (member && records.has(member.id) && !first_at.has(member.id)) first_at.set(member.id, at);
  });
  const added: CheckinMember[] = [];
  for (const [id, record] of records) {
    const at = first_at.get(id);
    if (at === undefined) {
      if (record) added.push(record);
    } else members[at] = record;
  }
  return { ...list, members: [...members.filter((m): m is CheckinMember => m !== null), ...added] };
}
