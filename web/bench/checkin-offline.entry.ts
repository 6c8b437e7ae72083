/**
 * The page side of bench/checkin-offline.mjs: the desk's own check-in
 * modules, bundled and run in Chromium with the browser's IndexedDB. The
 * runner installs a stand-in desktop shell (a secret store in memory)
 * before this loads, so the page takes its desktop paths. Exposes
 * `window.__checkin_bench(options)`, which stores a check-in list the way a
 * refresh does (sealed), turns the online flag off and times the desk's
 * decisions, returning the figures in milliseconds.
 */
import { checkin_with_fallback } from '@/features/checkin/engine/fallback';
import { roster_with_pending_members } from '@/lib/checkin/pending';
import { arrival_for_result } from '@/features/live_screen/arrivals';
import { decide_badge } from '@/features/checkin/engine/engine';
import type { CheckinList, CheckinMember, CheckinRequest, RosterMembership } from '@/lib/checkin';
import { new_uuid } from '@/lib/device-id';
import { forget_rosters, load_roster, store_roster } from '@/lib/offline/roster';
import { seal, write_sealed } from '@/lib/offline/seal';
import { checkin_kept, delete_outbox_entry, queue_checkin } from '@/lib/offline/outbox';
import { delete_visit, local_visits, put_visit, put_visit_with_entry } from '@/lib/offline/visits';
import { put_change } from '@/lib/offline/changes';
import type { Row } from '@/lib/offline/types';
import { mark_offline, online_state } from '@/lib/online';
import { seeded_random } from '@/testing/seeded-random';

type Options = { members: number; runs: number; pure: number; cold: number; localVisits: number };

const GYM = '1';
const DAY = 86_400_000;
const ZONE = 'Africa/Algiers';
const FIRST = ['Amel', 'Yacine', 'Nadia', 'Karim', 'Sofiane', 'Lina', 'Mehdi', 'Imène', 'Rym', 'Walid', 'Chérif', 'Sarah'];
const LAST = ['Benali', 'Haddad', 'Cherif', 'Boudiaf', 'Mansouri', 'Zerrouki', 'Bouzid', 'Saïdi', 'Khelifi', 'Hamidi'];
const CARD = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

const hex = (n: number, width: number) => n.toString(16).padStart(width, '0');
const uuid_of = (kind: number, n: number) => `${hex(kind, 8)}-0000-4000-8000-${hex(n, 12)}`;
/** A gym-local calendar date, `days` from the instant `ms`. */
const local_day = (ms: number, days = 0) => new Intl.DateTimeFormat('en-CA', { timeZone: ZONE }).format(new Date(ms + days * DAY));

/**
 * A check-in list as the server exports it: one member in four with door
 * rules (days, hours, a weekly limit or a group's classes), one in five on
 * a sessions plan, one in ten without a membership running today, some
 * blocked, some with a card badge; codes for the first 9,000.
 */
function make_list(count: number, now: number): { list: Omit<CheckinList, 'fetched_at'>; members: CheckinMember[] } {
  const r = seeded_random(17);
  const members: CheckinMember[] = [];
  for (let i = 0; i < count; i++) {
    const id = uuid_of(1, i + 1);
    const running = r.next() >= 0.1;
    const start = running ? local_day(now, -r.int(25)) : local_day(now, -60);
    const end = running ? local_day(now, 1 + r.int(30)) : local_day(now, -30);
    const sessions = r.next() < 0.2 ? 12 : null;
    const rule = r.next();
    const membership: RosterMembership = {
      id: uuid_of(2, i + 1),
      plan_name: sessions ? '12 sessions' : 'Monthly',
      group_name: rule >= 0.94 ? 'Kids judo' : null,
      start_date: start,
      end_date: end,
      sessions_total: sessions,
      sessions_remaining: sessions ? r.int(13) : null,
      allowed_days: rule < 0.08 ? [0, 1, 2, 3, 4, 5, 6].filter(() => r.next() < 0.7) : null,
      time_slots:
        rule >= 0.08 && rule < 0.16
          ? [
              { start: '06:00', end: '12:00' },
              { start: '14:00', end: '23:30' },
            ]
          : null,
      weekly_limit: rule >= 0.16 && rule < 0.25 ? 3 : null,
      visits_this_week: r.int(4),
      group_schedule: rule >= 0.94 ? [0, 2, 4].map((day) => ({ day, start: '17:00', end: '19:00' })) : null,
      section_ids: null,
      last_visit_at: null,
    };
    members.push({
      id,
      member_number: i + 1,
      full_name: `${r.pick(FIRST)} ${r.pick(LAST)} ${i + 1}`,
      phone: `+2136${String(10_000_000 + r.int(89_999_999))}`,
      photo: null,
      status: r.next() < 0.03 ? 'blocked' : 'active',
      card_code: Array.from({ length: 12 }, () => r.pick([...CARD])).join(''),
      checkin_code: i < 9000 ? String(1000 + i) : null,
      device_pin: null,
      badge_number: r.next() < 0.6 ? String(100_000 + i) : null,
      pass_secret: Array.from({ length: 32 }, () => hex(r.int(16), 1)).join(''),
      medical_expires_on: r.next() < 0.2 ? local_day(now, r.int(120) - 60) : null,
      license_expires_on: null,
      last_checkin_at: new Date(now - r.int(60) * DAY).toISOString(),
      memberships: running ? [membership] : [],
      latest_membership: {
        id: membership.id,
        plan_name: membership.plan_name,
        group_name: membership.group_name,
        start_date: start,
        end_date: end,
        sessions_total: sessions,
        sessions_remaining: membership.sessions_remaining,
        sessions_exhausted: membership.sessions_remaining === 0,
      },
    });
  }
  const week = new Date(`${local_day(now)}T00:00:00Z`);
  week.setUTCDate(week.getUTCDate() - ((week.getUTCDay() + 1) % 7));
  const list = {
    generated_at: new Date(now).toISOString(),
    week_start: week.toISOString().slice(0, 10),
    partial: false,
    gym: { allow_member_qr: true, allow_card: true, allow_checkin_code: true, qr_period: 30, qr_window: 1, timezone: ZONE, early_entry_minutes: 15, sections: [] },
    devices: [],
    members,
  };
  return { list, members };
}

/**
 * The desk copy of the same gym as the desk's refresh stores it: every
 * member with their memberships and some 60 days of check-ins (two per
 * member), and one queued change of a member made on this PC, so that the
 * door decides on the desk view of the members changed here.
 */
function make_desk_copy(members: CheckinMember[], now: number) {
  const rows: Record<string, Row> = {};
  const memberships: Record<string, Row> = {};
  const checkins: Record<string, Row> = {};
  let n = 0;
  for (const m of members) {
    rows[m.id] = {
      id: m.id,
      member_number: m.member_number,
      full_name: m.full_name,
      phone: m.phone,
      photo: null,
      status: m.status,
      card_code: m.card_code,
      checkin_code: m.checkin_code,
      device_pin: null,
      badge_number: m.badge_number,
      medical_expires_on: m.medical_expires_on,
      license_expires_on: null,
      last_checkin_at: m.last_checkin_at,
    };
    for (const x of m.memberships) {
      memberships[x.id] = {
        id: x.id,
        gym_member_id: m.id,
        plan_id: 'p1',
        group_id: null,
        status: 'active',
        start_date: x.start_date,
        end_date: x.end_date,
        sessions_total: x.sessions_total,
        sessions_used: x.sessions_total === null ? 0 : x.sessions_total - (x.sessions_remaining ?? 0),
        allowed_days: x.allowed_days,
        time_slots: x.time_slots,
        weekly_limit: x.weekly_limit,
        visits_this_week: x.visits_this_week,
        created_at: `${x.start_date}T08:00:00Z`,
      };
    }
    for (let k = 1; k <= 2; k++) {
      const id = uuid_of(3, ++n);
      checkins[id] = {
        id,
        gym_member_id: m.id,
        membership_id: m.memberships[0]?.id ?? null,
        checked_in_at: new Date(now - (k * 7 + (n % 20)) * DAY).toISOString(),
        method: 'nfc',
        is_voided: false,
      };
    }
  }
  const changed = members.find((m) => m.memberships.length > 0 && m.status === 'active') as CheckinMember;
  const copy = {
    gymId: GYM,
    generated_at: new Date(now).toISOString(),
    fetched_at: now,
    full_at: now,
    requested_at: now,
    clock_offset: 0,
    gym: { id: GYM, name: 'Atlas Gym', timezone: ZONE, currency: 'DZD' },
    plans: [{ id: 'p1', name: 'Monthly' }],
    groups: [],
    debts: [],
    drop_in_types: [],
    members: rows,
    memberships,
    payments: {},
    checkins,
    drop_ins: {},
  };
  const change = {
    id: new_uuid(),
    gymId: GYM,
    method: 'put' as const,
    url: `/gyms/${GYM}/members/${changed.id}`,
    body: { phone: '+213600000000' },
    label: 'phone',
    at: new Date(now).toISOString(),
    seq: 1,
    effects: [{ table: 'members' as const, op: 'patch' as const, id: changed.id, fields: { phone: '+213600000000' } }],
    memberIds: [changed.id],
  };
  return { copy, change };
}

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

type Figures = { runs: number; p50: number; p99: number; max: number };
function figures(times: number[]): Figures {
  const sorted = [...times].sort((a, b) => a - b);
  return { runs: times.length, p50: quantile(sorted, 0.5), p99: quantile(sorted, 0.99), max: sorted.at(-1) ?? 0 };
}

async function timed<T>(work: () => Promise<T> | T): Promise<[number, T]> {
  const started = performance.now();
  const value = await work();
  return [performance.now() - started, value];
}

async function run(options: Options) {
  const now = Date.now();
  const { list, members } = make_list(options.members, now);
  const r = seeded_random(23);

  // The offline key is made on the first seal, as on a PC's first list.
  await seal({ warm: true });
  const [store_ms] = await timed(() => store_roster(GYM, { ...list, full_at: now }, now, Date.now()));
  const sealed_bytes = new TextEncoder().encode(JSON.stringify(list)).length;

  // Visits let in on this PC earlier today that the list does not count yet.
  const running = members.filter((m) => m.memberships.length > 0);
  for (let i = 0; i < options.localVisits; i++) {
    const member = r.pick(running);
    await put_visit({
      id: new_uuid(),
      gymId: GYM,
      memberId: member.id,
      membershipId: member.memberships[0].id,
      at: new Date(now - r.int(6 * 3_600_000)).toISOString(),
      consumesSession: member.memberships[0].sessions_total !== null,
    });
  }

  mark_offline();
  if (online_state.get().online) throw new Error('the online flag is still on');

  const badged = members.filter((m) => m.badge_number !== null);
  const coded = members.filter((m) => m.checkin_code !== null);
  const request_of = (kind: CheckinRequest['kind']): CheckinRequest => {
    switch (kind) {
      case 'badge':
        return { kind, payload: String(r.pick(badged).badge_number), sectionId: null, door: null };
      case 'code':
        return { kind, payload: String(r.pick(coded).checkin_code) };
      case 'scan':
        return { kind, payload: `KP1:C:${r.pick(members).card_code}` };
      case 'face':
      case 'manual': {
        const member = r.pick(members);
        return { kind: 'manual', memberId: member.id, label: member.full_name };
      }
    }
  };

  // The first decision after the page loads reads and unseals the list.
  const cold: number[] = [];
  for (let i = 0; i < options.cold; i++) {
    forget_rosters();
    cold.push((await timed(() => checkin_with_fallback(GYM, request_of('badge'))))[0]);
  }

  const kinds = ['badge', 'code', 'scan', 'manual'] as const;
  const by_kind: Record<string, number[]> = Object.fromEntries(kinds.map((k) => [k, []]));
  const statuses: Record<string, number> = {};
  for (let i = 0; i < 8; i++) await checkin_with_fallback(GYM, request_of(kinds[i % 4])); // warms the code paths
  for (let i = 0; i < options.runs; i++) {
    const kind = kinds[i % 4];
    const request = request_of(kind);
    const [ms, result] = await timed(() => checkin_with_fallback(GYM, request));
    by_kind[kind].push(ms);
    const key = result.offline ? `${result.status}${result.reason ? `:${result.reason}` : ''}` : 'not decided on this PC';
    statuses[key] = (statuses[key] ?? 0) + 1;
  }

  // The pure decision on the same list and visits, without the stores.
  const stored = (await load_roster(GYM)) as unknown as CheckinList;
  const visits = await local_visits(GYM);
  const pure: number[] = [];
  const pure_full: number[] = [];
  for (let i = 0; i < options.pure; i++) {
    const number = String(r.pick(badged).badge_number);
    pure.push((await timed(() => decide_badge(stored, visits, number, Date.now(), null)))[0]);
    // A card read in full (beyond 24 bits) matches no number exactly: every card is compared by its low 24 bits.
    const full = String(Number(number) + 16_777_216);
    pure_full.push((await timed(() => decide_badge(stored, visits, full, Date.now(), null)))[0]);
  }

  // Where the store's share goes: each step of an offline decision alone, undone afterwards.
  const steps: Record<string, number[]> = { list: [], pending: [], visits: [], kept: [], outbox: [], visit: [] };
  for (let i = 0; i < options.pure / 2; i++) {
    steps.list.push((await timed(() => load_roster(GYM)))[0]);
    steps.pending.push((await timed(() => roster_with_pending_members(GYM, stored)))[0]);
    steps.visits.push((await timed(() => local_visits(GYM)))[0]);
    const id = new_uuid();
    const member = r.pick(running);
    const at = new Date().toISOString();
    const entry = { id, gymId: GYM, kind: 'manual' as const, payload: null, memberId: member.id, at, label: member.full_name, score: null, sectionId: null, door: null };
    steps.outbox.push((await timed(() => queue_checkin(entry, { recount: 'soon' })))[0]);
    const visit = { id, gymId: GYM, memberId: member.id, membershipId: member.memberships[0].id, at, consumesSession: false };
    steps.visit.push((await timed(() => put_visit(visit)))[0]);
    await delete_outbox_entry(id);
    await delete_visit(id);
    const kept_id = new_uuid();
    steps.kept.push(
      (await timed(() => put_visit_with_entry({ ...visit, id: kept_id }, { ...entry, id: kept_id }).then(() => checkin_kept({ ...entry, id: kept_id }))))[0],
    );
    await delete_outbox_entry(kept_id);
    await delete_visit(kept_id);
  }

  // The same swipes once the desk holds its copy of the gym (every member, their memberships and check-ins)
  // with a member changed on this PC: the door then decides that member on the desk view.
  const { copy, change } = make_desk_copy(members, now);
  await write_sealed(`mirror:${GYM}`, copy);
  await put_change(change);
  const with_desk: number[] = [];
  const arrivals: number[] = [];
  for (let i = 0; i < 8; i++) await checkin_with_fallback(GYM, request_of(kinds[i % 4]));
  // The copy made and sealed just now is the bench's own garbage, collected before the timing (when the runner exposes gc).
  (globalThis as unknown as { gc?: () => void }).gc?.();
  for (let i = 0; i < options.runs; i++) {
    const request = request_of(kinds[i % 4]);
    const [ms, result] = await timed(() => checkin_with_fallback(GYM, request));
    with_desk.push(ms);
    // What the door does next with a grant: the live screens are told, with what the member owes.
    if (result.status === 'granted') arrivals.push((await timed(() => arrival_for_result(GYM, result, 'manual', null)))[0]);
    const key = result.offline ? `${result.status}${result.reason ? `:${result.reason}` : ''}` : 'not decided on this PC';
    statuses[key] = (statuses[key] ?? 0) + 1;
  }

  const all = Object.values(by_kind).flat();
  return {
    members: stored.members.length,
    withRules: members.filter((m) => m.memberships.some((x) => x.allowed_days || x.time_slots || x.weekly_limit !== null || x.group_schedule)).length,
    badges: badged.length,
    localVisits: options.localVisits,
    visitsAtEnd: visits.length,
    listBytes: sealed_bytes,
    storeMs: store_ms,
    cold: figures(cold),
    kinds: Object.fromEntries(Object.entries(by_kind).map(([k, v]) => [k, figures(v)])),
    all: figures(all),
    statuses,
    pure: figures(pure),
    pureFull: figures(pure_full),
    steps: Object.fromEntries(Object.entries(steps).map(([k, v]) => [k, figures(v)])),
    withDesk: figures(with_desk),
    arrivals: figures(arrivals),
  };
}

declare global {
  interface Window {
    __checkin_bench?: typeof run;
  }
}

window.__checkin_bench = run;
