import { add_memory_wiper } from '../session-data';
import {
  add_days,
  amount,
  balance_due,
  counts_as_visit,
  current_membership_row,
  day_of,
  days_between,
  debts_answer,
  EXPIRING_DAYS,
  gym_day,
  gym_zone,
  instant_ms,
  is_active_on,
  latest_membership_row,
  member_answer,
  membership_answer,
  newest_first,
  not_in_copy,
  paginate,
  plan_of,
  round_cents,
  zone_parts,
  type Params,
} from './answers';
import { gym_changes } from './changes';
import { load_desk_copy } from './desk-copy';
import { by_member_name, compare_code_points, member_list, search_name } from './member-list';
import { match_route, type GymRoute, type RouteParams } from './routes';
import type { DeskCopy, DeskView, EffectTable, LocalVisit, QueuedChange, Row } from './types';
import { local_visits } from './visits';

/**
 * The desk view of a gym: its desk copy with the effects of the queued
 * changes applied on top and this PC's own visits added, and the answers to
 * the gym's read requests worked out from it while the server cannot be
 * asked (or while offline changes still wait to be sent).
 */

/** A visit of this PC this close to a check-in of the same member is that check-in. */
export const SAME_VISIT_MS = 5_000;

type Tables = Pick<DeskView, 'members' | 'memberships' | 'payments' | 'checkins' | 'debts' | 'dropIns'>;
type Indexes = Pick<DeskView, 'membershipsOf' | 'debtsOf' | 'checkinsOf' | 'paymentsOf'>;
/** The tables and indexes a view reads: the base's own, or the base's with this PC's visits added. */
type Layer = Tables & Indexes;
type Base = Layer & {
  copy: DeskCopy;
  key: string;
  pendingMembers: Set<string>;
  jobs: QueuedChange[];
  /** The base with the last list of visits added, kept while that list is the same. */
  visited: Visited | null;
  /** The same with only the visits of the members changed here, and the whole list they were taken from. */
  visitedPending: { from: readonly LocalVisit[]; visited: Visited } | null;
};
type Visited = { visits: readonly LocalVisit[]; key: string; layer: Layer };

const TABLE_OF: Record<EffectTable, keyof Tables> = {
  members: 'members',
  memberships: 'memberships',
  payments: 'payments',
  checkins: 'checkins',
  debts: 'debts',
  drop_ins: 'dropIns',
};

/** The one base the page keeps: rebuilt only when the copy or the applied changes differ. */
let base: Base | null = null;

/** Forgets the kept base (tests, and the wipe of the offline data). */
export function forget_desk_view(): void {
  base = null;
}

// The base holds the gym's members in the clear: signing out drops it.
add_memory_wiper(forget_desk_view);

function by_member(rows: Record<string, Row>): Record<string, Row[]> {
  const of: Record<string, Row[]> = {};
  for (const row of Object.values(rows)) {
    const member = row.gym_member_id;
    if (member === null || member === undefined) continue;
    (of[String(member)] ??= []).push(row);
  }
  return of;
}

/** Oldest created first, then by id: "the first one" of equal memberships is the same everywhere. */
function by_creation(a: Row, b: Row): number {
  const x = instant_ms(a.created_at);
  const y = instant_ms(b.created_at);
  if (x !== y) {
    if (x === null) return 1;
    if (y === null) return -1;
    return x - y;
  }
  return String(a.id) < String(b.id) ? -1 : String(a.id) > String(b.id) ? 1 : 0;
}

function index(tables: Tables): Indexes {
  const membershipsOf = by_member(tables.memberships);
  for (const list of Object.values(membershipsOf)) list.sort(by_creation);
  return {
    membershipsOf,
    debtsOf: by_member(tables.debts),
    checkinsOf: by_member(tables.checkins),
    paymentsOf: by_member(tables.payments),
  };
}

/** A table of the copy, or an empty one when an older copy lacks it. */
function table_of(rows: Record<string, Row> | undefined): Record<string, Row> {
  return rows && typeof rows === 'object' ? rows : {};
}

function build_base(copy: DeskCopy, jobs: QueuedChange[], key: string): Base {
  // The copy is shared with the store's memory and never written to: a
  // table stays the copy's own object until a change writes to it, and is
  // copied then (a changed row is a new object).
  const tables: Tables = {
    members: table_of(copy.members),
    memberships: table_of(copy.memberships),
    payments: table_of(copy.payments),
    checkins: table_of(copy.checkins),
    debts: Object.fromEntries((copy.debts ?? []).map((debt) => [String(debt.id), debt])),
    dropIns: table_of(copy.drop_ins),
  };
  const owned = new Set<keyof Tables>(['debts']);
  const writable = (name: keyof Tables) => {
    if (!owned.has(name)) {
      tables[name] = { ...tables[name] };
      owned.add(name);
    }
    return tables[name];
  };
  const pendingMembers = new Set<string>();
  for (const job of jobs) {
    for (const effect of job.effects ?? []) {
      const name = TABLE_OF[effect.table];
      const table = tables[name];
      if (!table) continue;
      const id = effect.op === 'put' ? String(effect.row.id) : String(effect.id);
      if (effect.op === 'put') writable(name)[id] = effect.row;
      else if (effect.op === 'remove') {
        if (Object.prototype.hasOwnProperty.call(table, id)) delete writable(name)[id];
      } else if (effect.op === 'patch') {
        const row = table[id];
        if (row) writable(name)[id] = { ...row, ...effect.fields, id: row.id };
      }
    }
    for (const id of job.memberIds ?? []) pendingMembers.add(String(id));
  }
  return { ...tables, ...index(tables), copy, key, pendingMembers, jobs, visited: null, visitedPending: null };
}

/** The changes the copy does not cover yet: unsent, or accepted after the copy was asked for. */
function changes_to_apply(copy: DeskCopy, changes: QueuedChange[]): QueuedChange[] {
  const covered_until = copy.requested_at || copy.fetched_at || 0;
  return changes.filter((change) => change.sentAt === undefined || change.sentAt === null || change.sentAt >= covered_until);
}

function local_checkin(visit: LocalVisit): Row {
  return {
    id: visit.id,
    gym_member_id: visit.memberId,
    membership_id: visit.membershipId,
    checked_in_at: visit.at,
    method: 'manual',
    method_label: '',
    is_voided: false,
    voided_at: null,
    void_reason: null,
    recorded_by: null,
  };
}

/** What of the visits the view depends on: the same text means the same visits. */
function visits_key(visits: readonly LocalVisit[]): string {
  const part = (value: unknown) => `${typeof value}:${String(value)}`;
  return visits
    .map((visit) =>
      visit !== null && typeof visit === 'object'
        ? [visit.id, visit.memberId, visit.membershipId, visit.at, Boolean(visit.consumesSession)].map(part).join('\u0001')
        : part(visit),
    )
    .join('\u0002');
}

/**
 * The base with this PC's visits that its check-ins do not hold yet. Only
 * the tables a visit writes to are copied (the check-ins, and the
 * memberships whose session it used); the base itself is left as it is.
 */
function add_visits(base: Base, visits: readonly LocalVisit[]): Layer {
  let { checkins, checkinsOf, memberships, membershipsOf } = base;
  let own_checkins = false;
  let own_memberships = false;
  try {
    for (const visit of visits) {
      if (checkins[visit.id]) continue;
      const at = instant_ms(visit.at);
      // Matched against the check-ins of the copy and the changes only: two
      // visits of this PC are never the same one.
      const near = (base.checkinsOf[visit.memberId] ?? []).some((checkin) => {
        const other = instant_ms(checkin.checked_in_at);
        return at !== null && other !== null && Math.abs(other - at) <= SAME_VISIT_MS;
      });
      if (near) continue;
      const row = local_checkin(visit);
      if (!own_checkins) {
        checkins = { ...checkins };
        checkinsOf = { ...checkinsOf };
        own_checkins = true;
      }
      checkins[visit.id] = row;
      checkinsOf[visit.memberId] = [...(checkinsOf[visit.memberId] ?? []), row];
      if (visit.consumesSession && visit.membershipId) {
        const membership = memberships[visit.membershipId];
        if (membership) {
          const used = { ...membership, sessions_used: amount(membership.sessions_used) + 1 };
          if (!own_memberships) {
            memberships = { ...memberships };
            membershipsOf = { ...membershipsOf };
            own_memberships = true;
          }
          memberships[visit.membershipId] = used;
          const owner = String(membership.gym_member_id);
          membershipsOf[owner] = (membershipsOf[owner] ?? []).map((m) => (m.id === membership.id ? used : m));
        }
      }
    }
  } catch {
    // An unreadable visit ends the list: the ones before it are kept.
  }
  const { members, payments, debts, dropIns, debtsOf, paymentsOf } = base;
  return { members, memberships, payments, checkins, debts, dropIns, membershipsOf, debtsOf, checkinsOf, paymentsOf };
}

/**
 * The base with the visits added, made once per list of visits. The visits
 * store hands out the same list until the visits change, so the same list
 * is known at once; another list with the same visits is known by its text.
 */
function visited_with(base: Base, kept: Visited | null, visits: readonly LocalVisit[]): Visited {
  if (kept?.visits === visits) return kept;
  const key = visits_key(visits);
  return kept?.key === key ? { ...kept, visits } : { visits, key, layer: add_visits(base, visits) };
}

function visited_layer(base: Base, visits: readonly LocalVisit[]): Layer {
  base.visited = visited_with(base, base.visited, visits);
  return base.visited.layer;
}

/**
 * The base with only the visits of the members changed here (by member, or
 * by one of their memberships). Adding every visit copies the check-in
 * tables whenever any member is let in; these change only when a changed
 * member is. The list is read as `add_visits` reads it: up to the first
 * unreadable visit.
 */
function pending_layer(base: Base, visits: readonly LocalVisit[]): Layer {
  const kept = base.visitedPending;
  if (kept?.from === visits) return kept.visited.layer;
  const memberships = new Set<string>();
  for (const id of base.pendingMembers) for (const membership of base.membershipsOf[id] ?? []) memberships.add(String(membership.id));
  const theirs: LocalVisit[] = [];
  for (const visit of visits) {
    if (visit === null || visit === undefined) break;
    const membershipId = visit.membershipId;
    if (base.pendingMembers.has(String(visit.memberId)) || (membershipId !== null && membershipId !== undefined && memberships.has(String(membershipId))))
      theirs.push(visit);
  }
  base.visitedPending = { from: visits, visited: visited_with(base, kept?.visited ?? null, theirs) };
  return base.visitedPending.visited.layer;
}

/**
 * The gym's desk view, or null when this PC holds no desk copy of the gym
 * (or, with `onlyWithPendingMembers`, when no queued change touches a member).
 * With `onlyWithPendingMembers` the view is for the members the queued
 * changes touch: it adds this PC's visits of those members only, the other
 * members' check-ins and sessions being as the copy and the changes have them.
 * With `withoutVisits` it adds none, for a reader of the tables visits never
 * touch (debts, payments).
 * Its tables and per-member lists are shared with the kept base (and with
 * the other views of the same base): they are read, never written to.
 */
export async function desk_view(gymId: string, options: { onlyWithPendingMembers?: boolean; withoutVisits?: boolean } = {}): Promise<DeskView | null> {
  const copy = await load_desk_copy(gymId);
  if (!copy) return null;
  const jobs = changes_to_apply(copy, await gym_changes(gymId));
  const key = jobs.map((job) => `${job.id}:${job.sentAt ?? ''}`).join('|');
  if (!base || base.copy !== copy || base.key !== key) base = build_base(copy, jobs, key);
  const kept = base;
  // Asked only for the members changed here: without any, the visits need not be added.
  if (options.onlyWithPendingMembers && kept.pendingMembers.size === 0) return null;
  const now = Date.now() + (Number(copy.clock_offset) || 0);

  let layer: Layer = kept;
  if (!options.withoutVisits) {
    try {
      const visits = await local_visits(gymId);
      layer = options.onlyWithPendingMembers ? pending_layer(kept, visits) : visited_layer(kept, visits);
    } catch {
      // Unreadable visits are left out; the check-in list still counts them.
    }
  }

  return {
    gymId,
    mirror: copy,
    members: layer.members,
    memberships: layer.memberships,
    payments: layer.payments,
    checkins: layer.checkins,
    debts: layer.debts,
    dropIns: layer.dropIns,
    membershipsOf: layer.membershipsOf,
    debtsOf: layer.debtsOf,
    checkinsOf: layer.checkinsOf,
    paymentsOf: layer.paymentsOf,
    pendingMembers: new Set(kept.pendingMembers),
    jobs: kept.jobs,
    now,
    today: zone_parts(now, typeof copy.gym?.timezone === 'string' ? copy.gym.timezone : null).date,
  };
}

// ---------------------------------------------------------------------------
// Answers of the read routes

const is_given = (value: unknown) => value !== undefined && value !== null && value !== '';

/** A yes/no query value as the server reads it ("1", "true", "on", "yes"). */
function is_true(value: unknown): boolean {
  return value === true || value === 1 || (typeof value === 'string' && ['1', 'true', 'on', 'yes'].includes(value.toLowerCase()));
}

/** Plans and groups without an active flag count as active. */
const is_shown = (row: Row) => row.is_active !== false && row.is_active !== 0;

function by_sort_order(a: Row, b: Row): number {
  return amount(a.sort_order) - amount(b.sort_order);
}

function member_of(view: DeskView, memberId: string): Row {
  const member = view.members[memberId];
  if (!member) throw not_in_copy();
  return member;
}

function member_detail(view: DeskView, memberId: string) {
  const member = member_of(view, memberId);
  const memberships = [...(view.membershipsOf[memberId] ?? [])]
    .sort((a, b) => {
      const x = day_of(a.start_date);
      const y = day_of(b.start_date);
      return x === y ? 0 : x < y ? 1 : -1;
    })
    .map((m) => membership_answer(view, m));
  return {
    member: member_answer(view, member),
    memberships,
    recent_checkins: newest_first(view.checkinsOf[memberId] ?? [], 'checked_in_at').slice(0, 20),
    payments: newest_first(view.paymentsOf[memberId] ?? [], 'paid_at').slice(0, 20),
    classes: {},
  };
}

function member_card(view: DeskView, memberId: string) {
  const member = member_of(view, memberId);
  const gym = view.mirror.gym ?? {};
  return {
    member_id: member.id,
    member_number: member.member_number,
    full_name: member.full_name,
    photo: member.photo ?? null,
    card_code: member.card_code ?? null,
    card_token: `KP1:C:${String(member.card_code ?? '')}`,
    checkin_code: member.checkin_code ?? null,
    gym: { name: gym.name ?? null, code: gym.code ?? null, logo: gym.logo ?? null, phone: gym.phone ?? null },
  };
}

function plans(view: DeskView, params: Params): Row[] {
  const all = is_true(params?.all);
  return (view.mirror.plans ?? []).filter((p) => p.deleted !== true && (all || is_shown(p))).sort(by_sort_order);
}

/** The members holding a membership of the group that is active today. */
function group_member_ids(view: DeskView, groupId: string): Set<string> {
  const ids = new Set<string>();
  for (const membership of Object.values(view.memberships)) {
    if (String(membership.group_id ?? '') === groupId && is_active_on(membership, view.today)) {
      ids.add(String(membership.gym_member_id));
    }
  }
  return ids;
}

function groups(view: DeskView, params: Params): Row[] {
  const all = is_true(params?.all);
  return (view.mirror.groups ?? [])
    .filter((g) => g.deleted !== true && (all || is_shown(g)))
    .sort((a, b) => by_sort_order(a, b) || compare_code_points(search_name(a.name), search_name(b.name)))
    .map((g) => ({ ...g, members_count: group_member_ids(view, String(g.id)).size }));
}

function group_members(view: DeskView, groupId: string) {
  const answers = [...group_member_ids(view, groupId)].filter((id) => view.members[id]).map((id) => member_answer(view, view.members[id]));
  return by_member_name(answers);
}

/** The payment's source as the server records it; older copies without one are told by their links. */
function payment_source(payment: Row): string {
  if (is_given(payment.source)) return String(payment.source);
  if (is_given(payment.gym_drop_in_id)) return 'drop_in';
  if (is_given(payment.shop_order_id) || is_given(payment.order_id)) return 'shop';
  if (payment.description === 'Debt payment') return 'debt';
  if (is_given(payment.membership_id)) return 'membership';
  return 'other';
}

/** Newest paid first, then newest created, then the highest id: the server's order. */
function by_payment_order(a: Row, b: Row): number {
  for (const column of ['paid_at', 'created_at']) {
    const x = instant_ms(a[column]) ?? -Infinity;
    const y = instant_ms(b[column]) ?? -Infinity;
    if (x !== y) return y > x ? 1 : -1;
  }
  return compare_code_points(String(b.id), String(a.id));
}

function payments(view: DeskView, params: Params) {
  // The dates are gym-local calendar days, both included (the page sends the
  // end as "YYYY-MM-DD 23:59:59": only its day counts); a payment belongs to
  // the gym-local day of its paid_at.
  const from = is_given(params?.start_date) ? String(params?.start_date).slice(0, 10) : '';
  const to = is_given(params?.end_date) ? String(params?.end_date).slice(0, 10) : '';
  const status = is_given(params?.status) ? String(params?.status) : '';
  const source = is_given(params?.source) ? String(params?.source) : '';
  const rows = Object.values(view.payments).filter((payment) => {
    const paid = gym_day(view, payment.paid_at);
    if (from && !(paid !== '' && paid >= from)) return false;
    if (to && !(paid !== '' && paid <= to)) return false;
    if (status && payment.status !== status) return false;
    return !source || payment_source(payment) === source;
  });
  const answers = rows.sort(by_payment_order).map((payment) => {
    const drop_in = is_given(payment.gym_drop_in_id) ? view.dropIns[String(payment.gym_drop_in_id)] : undefined;
    const membership = is_given(payment.membership_id) ? view.memberships[String(payment.membership_id)] : undefined;
    return {
      ...payment,
      drop_in_name: drop_in?.name ?? null,
      member: is_given(payment.gym_member_id) ? (view.members[String(payment.gym_member_id)] ?? null) : null,
      membership: membership ? membership_answer(view, membership) : null,
    };
  });
  const page = paginate(answers, params, 15);
  // As the server's meta.sum: the whole filtered list (every page), added in whole cents.
  const cents = rows.reduce((sum, payment) => sum + Math.round(round_cents(amount(payment.amount)) * 100), 0);
  return { ...page, meta: { ...page.meta, sum: cents / 100 } };
}

/** The day asked for, or today. */
function day_param(view: DeskView, params: Params): string {
  const date = params?.date;
  return typeof date === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(date) ? date : view.today;
}

const is_canceled = (drop_in: Row) => is_given(drop_in.canceled_at);

function day_checkins(view: DeskView, day: string): Row[] {
  return newest_first(
    Object.values(view.checkins).filter((c) => gym_day(view, c.checked_in_at) === day),
    'checked_in_at',
  );
}

function day_drop_ins(view: DeskView, day: string): Row[] {
  return newest_first(
    Object.values(view.dropIns).filter((d) => gym_day(view, d.occurred_at) === day),
    'occurred_at',
  );
}

/** A visit's member as the attendance day shows them; null for one the copy no longer holds (in the bin). */
function day_member(view: DeskView, memberId: unknown) {
  const member = view.members[String(memberId)];
  return member ? { id: member.id, full_name: member.full_name, photo: member.photo ?? null } : null;
}

function attendance_day(view: DeskView, params: Params) {
  const date = day_param(view, params);
  const checkins = day_checkins(view, date);
  const drop_ins = day_drop_ins(view, date);
  const visits = checkins.filter(counts_as_visit);
  const sold = drop_ins.filter((d) => !is_canceled(d));
  const by_method: Record<string, number> = {};
  const by_hour: Record<string, number> = {};
  const zone = gym_zone(view);
  const count_hour = (value: unknown) => {
    const ms = instant_ms(value);
    if (ms === null) return;
    const hour = String(zone_parts(ms, zone).hour);
    by_hour[hour] = (by_hour[hour] ?? 0) + 1;
  };
  for (const visit of visits) {
    const method = String(visit.method ?? '');
    by_method[method] = (by_method[method] ?? 0) + 1;
    count_hour(visit.checked_in_at);
  }
  for (const drop_in of sold) count_hour(drop_in.occurred_at);
  return {
    date,
    summary: {
      total: visits.length + sold.length,
      unique_members: new Set(visits.map((v) => String(v.gym_member_id))).size,
      drop_ins: sold.length,
      voided: checkins.length - visits.length + (drop_ins.length - sold.length),
      by_method,
      by_hour,
    },
    checkins: checkins.map((c) => ({
      ...c,
      // The copy keeps no sections: the name is the server's to give.
      section_name: c.section_name ?? null,
      void_reason: c.void_reason ?? null,
      member: day_member(view, c.gym_member_id),
    })),
    drop_ins,
    device_alerts: [],
  };
}

function drop_ins_day(view: DeskView, params: Params) {
  const date = day_param(view, params);
  const sessions = day_drop_ins(view, date);
  const sold = sessions.filter((d) => !is_canceled(d));
  return {
    date,
    summary: { count: sold.length, total: round_cents(sold.reduce((sum, d) => sum + amount(d.amount), 0)) },
    sessions,
  };
}

/** What the live screens show of a member. */
function live_member(view: DeskView, memberId: string) {
  const member = view.members[memberId];
  if (!member) return null;
  const current = current_membership_row(view, memberId);
  const latest = current ? null : latest_membership_row(view, memberId);
  const shown = current ?? latest;
  let state = 'none';
  if (current) state = day_of(current.end_date) <= add_days(view.today, EXPIRING_DAYS) ? 'expiring' : 'active';
  else if (latest) state = 'expired';
  const answer = current ? membership_answer(view, current) : null;
  const plan = shown ? plan_of(view, shown.plan_id) : null;
  return {
    id: member.id,
    member_number: member.member_number,
    full_name: member.full_name,
    photo: member.photo ?? null,
    status: member.status,
    balance_due: balance_due(view, memberId),
    membership: {
      state,
      plan_name: plan?.name ?? null,
      end_date: shown ? (shown.end_date ?? null) : null,
      days_remaining: current ? days_between(view.today, day_of(current.end_date)) : null,
      sessions_remaining: answer ? answer.sessions_remaining : null,
    },
  };
}

function live_list(view: DeskView) {
  const events: Array<Record<string, unknown>> = [];
  for (const checkin of day_checkins(view, view.today).filter(counts_as_visit)) {
    events.push({
      key: `c:${checkin.id}`,
      at: checkin.checked_in_at,
      status: 'granted',
      reason: null,
      message: null,
      method: checkin.method,
      pin: null,
      device_user_name: null,
      member: live_member(view, String(checkin.gym_member_id)),
    });
  }
  for (const drop_in of day_drop_ins(view, view.today).filter((d) => !is_canceled(d))) {
    events.push({
      key: `d:${drop_in.id}`,
      at: drop_in.occurred_at,
      status: 'granted',
      reason: null,
      message: null,
      method: 'drop_in',
      pin: null,
      device_user_name: drop_in.name || drop_in.type_name || null,
      drop_in: { id: drop_in.id, name: drop_in.name ?? null, type_name: drop_in.type_name ?? null, photo: drop_in.photo ?? null },
      member: null,
    });
  }
  const sorted = newest_first(events as Row[], 'at');
  return { today: { total: sorted.length }, events: sorted };
}

/** A read route: its path under "/gyms/{gymId}" and its answer, given the parameters it takes from the path. */
type Route = GymRoute & { answer: (view: DeskView, params: Params, ids: RouteParams) => unknown };

const read = (path: string, answer: Route['answer']): Route => ({ method: 'get', path, answer });

/** The read routes the desk answers, first match first. */
const ROUTES: Route[] = [
  read('/members', (view, params) => member_list(view, params)),
  read('/attendance/members', (view, params) => member_list(view, params)),
  read('/members/{memberId}', (view, _p, { memberId }) => member_detail(view, memberId)),
  read('/members/{memberId}/debts', (view, _p, { memberId }) => (member_of(view, memberId), debts_answer(view, memberId))),
  read(
    '/members/{memberId}/attendance',
    (view, params, { memberId }) => (member_of(view, memberId), paginate(newest_first(view.checkinsOf[memberId] ?? [], 'checked_in_at'), params, 30)),
  ),
  read('/members/{memberId}/card', (view, _p, { memberId }) => member_card(view, memberId)),
  read('/plans', (view, params) => plans(view, params)),
  read('/groups', (view, params) => groups(view, params)),
  read('/groups/{groupId}/members', (view, _p, { groupId }) => group_members(view, groupId)),
  read('/payments', (view, params) => payments(view, params)),
  read('/attendance', (view, params) => attendance_day(view, params)),
  read('/attendance/live', (view) => live_list(view)),
  read('/drop-in-types', (view) => (view.mirror.drop_in_types ?? []).filter((t) => t.deleted !== true)),
  read('/drop-ins', (view, params) => drop_ins_day(view, params)),
];

/** The path without "/api/v1", a query or a closing "/". */
function route_path(path: string): string {
  let clean = path.split(/[?#]/)[0];
  if (clean.startsWith('/api/v1/')) clean = clean.slice('/api/v1'.length);
  return clean.length > 1 ? clean.replace(/\/+$/, '') : clean;
}

/**
 * The desk view's answer to a GET of the gym server (path under "/api/v1"),
 * or undefined when the desk cannot answer it: no gym in the path, no route
 * of its own, or no desk copy of the gym (the answer cache or the network
 * then serve it). A member missing from the copy throws the not-found error.
 */
export async function desk_view_answer(path: string, params?: Params): Promise<unknown> {
  const found = match_route(ROUTES, 'get', route_path(path));
  if (!found) return undefined;
  let view: DeskView | null;
  try {
    view = await desk_view(found.gymId);
  } catch {
    // The store could not be read: without its changes the view would show
    // stale rows as current, so the desk does not answer.
    return undefined;
  }
  if (!view) return undefined;
  return found.route.answer(view, params, found.params);
}
