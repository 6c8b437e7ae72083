import {
  add_days,
  balance_due,
  current_membership_row,
  day_of,
  EXPIRING_DAYS,
  instant_ms,
  last_checkin_at,
  latest_membership_row,
  member_answer,
  paginate,
  type MemberAnswer,
  type PageAnswer,
  type Params,
} from './answers';
import type { DeskView, Row } from './types';

/**
 * The members list answered from the desk view, by the gym server's rules
 * (the shared cases of tests/cases/member-list.json run against both).
 */

export const MEMBERS_PER_PAGE = 25;

/** Days ahead in which a medical certificate or licence counts as expiring. */
const DOCUMENT_DAYS = 30;

/**
 * A name as the list searches and sorts it: accents removed (the combining
 * marks left by canonical decomposition), lower-cased, "œ" and "æ" written
 * out. Other scripts keep their marks (Arabic vowel marks are not accents).
 */
export function search_name(name: unknown): string {
  const text = String(name ?? '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]+/g, '')
    .toLowerCase()
    .replace(/œ/g, 'oe')
    .replace(/æ/g, 'ae');
  return text.normalize('NFC');
}

/** Texts by code point, as the server's database sorts them. */
export function compare_code_points(a: string, b: string): number {
  const x = Array.from(a);
  const y = Array.from(b);
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    const d = (x[i].codePointAt(0) ?? 0) - (y[i].codePointAt(0) ?? 0);
    if (d !== 0) return d;
  }
  return x.length - y.length;
}

const PHONE_LIKE = /^\+?[\d\s\-().]{8,20}$/;
const DATE = /^\d{4}-\d{2}-\d{2}$/;

const text_param = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

/**
 * What the list's filters and sorts read of a member, worked out once per
 * members table (the tables of a kept desk view are never written to, so a
 * table that is the same object holds the same rows).
 */
type Person = {
  member: Row;
  id: string;
  /** The name as searched and sorted. */
  name: string;
  /** Without surrogate pairs, plain text order is code point order. */
  plain: boolean;
  /** The member number for sorting (0 when unreadable). */
  number: number;
  /** The member number as the search compares it. */
  raw_number: number;
  phone: string;
  created: number | null;
  medical: string;
  license: string;
  /** Place in the order by name then number; equal for members that order equal. */
  rank: number;
};

/** What the list reads of a member's memberships, debts and check-ins. */
type Entry = {
  person: Person;
  /** Position in the persons list (indexes the per-day facts). */
  at: number;
  balance: number;
  last: number | null;
  latest_end: string;
  latest_start: string;
  has_memberships: boolean;
};

/** The per-day facts: the end of the current membership ('' without one). */
type Day = { day: string; current_end: string[]; has_current: boolean[] };

type Activity = {
  membershipsOf: DeskView['membershipsOf'];
  debtsOf: DeskView['debtsOf'];
  checkinsOf: DeskView['checkinsOf'];
  entries: Entry[];
  sorted: Map<string, Entry[]>;
  today: Day | null;
};

type Persons = { persons: Person[]; activity: Activity | null };

/** Kept with the members table they were made from, and dropped with it. */
const persons_of = new WeakMap<object, Persons>();

const SURROGATE = /[\uD800-\uDFFF]/;

function by_text(a: Person, b: Person): number {
  if (a.plain && b.plain) return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
  return compare_code_points(a.name, b.name);
}

function make_persons(members: Record<string, Row>): Persons {
  const persons: Person[] = Object.values(members).map((member) => {
    const name = search_name(member.full_name);
    return {
      member,
      id: String(member.id),
      name,
      plain: !SURROGATE.test(name),
      number: Number(member.member_number) || 0,
      raw_number: Number(member.member_number),
      phone: String(member.phone ?? '').replace(/\D+/g, ''),
      created: instant_ms(member.created_at),
      medical: day_of(member.medical_expires_on),
      license: day_of(member.license_expires_on),
      rank: 0,
    };
  });
  const ordered = [...persons].sort((a, b) => by_text(a, b) || a.number - b.number);
  let rank = 0;
  ordered.forEach((person, i) => {
    if (i > 0 && (by_text(ordered[i - 1], person) || ordered[i - 1].number - person.number)) rank++;
    person.rank = rank;
  });
  return { persons, activity: null };
}

function activity_of(view: DeskView, held: Persons): Activity {
  const kept = held.activity;
  if (kept && kept.membershipsOf === view.membershipsOf && kept.debtsOf === view.debtsOf && kept.checkinsOf === view.checkinsOf) {
    return kept;
  }
  const entries = held.persons.map((person, at): Entry => {
    const latest = latest_membership_row(view, person.id);
    return {
      person,
      at,
      balance: balance_due(view, person.id),
      last: instant_ms(last_checkin_at(view, person.member)),
      latest_end: day_of(latest?.end_date),
      latest_start: day_of(latest?.start_date),
      has_memberships: (view.membershipsOf[person.id] ?? []).length > 0,
    };
  });
  const activity: Activity = {
    membershipsOf: view.membershipsOf,
    debtsOf: view.debtsOf,
    checkinsOf: view.checkinsOf,
    entries,
    sorted: new Map(),
    today: null,
  };
  held.activity = activity;
  return activity;
}

function day_of_view(view: DeskView, activity: Activity): Day {
  if (activity.today?.day === view.today) return activity.today;
  const current_end: string[] = [];
  const has_current: boolean[] = [];
  for (const entry of activity.entries) {
    const current = current_membership_row(view, entry.person.id);
    has_current[entry.at] = current !== null;
    current_end[entry.at] = day_of(current?.end_date);
  }
  activity.today = { day: view.today, current_end, has_current };
  return activity.today;
}

const by_number = (a: Entry, b: Entry) => a.person.number - b.person.number;
const by_name = (a: Entry, b: Entry) => a.person.rank - b.person.rank;

/** By a date of the latest membership, members without one last, then by number. */
function by_latest(field: 'latest_end' | 'latest_start', direction: 1 | -1) {
  return (a: Entry, b: Entry) => {
    const x = a[field];
    const y = b[field];
    if (x !== y) {
      if (x === '') return 1;
      if (y === '') return -1;
      return x < y ? -direction : direction;
    }
    return by_number(a, b);
  };
}

/** Newest first by an instant, rows without one last; `tie` orders equal instants. */
function by_instant_desc(read: (e: Entry) => number | null, tie: (a: Entry, b: Entry) => number) {
  return (a: Entry, b: Entry) => {
    const x = read(a);
    const y = read(b);
    if (x !== y) {
      if (x === null) return 1;
      if (y === null) return -1;
      return y - x;
    }
    return tie(a, b);
  };
}

const SORTS: Record<string, (a: Entry, b: Entry) => number> = {
  name: by_name,
  number: by_number,
  balance: (a, b) => b.balance - a.balance || by_name(a, b),
  last_visit: by_instant_desc((e) => e.last, by_number),
  end_asc: by_latest('latest_end', 1),
  end_desc: by_latest('latest_end', -1),
  start_asc: by_latest('latest_start', 1),
  start_desc: by_latest('latest_start', -1),
  recent: by_instant_desc(
    (e) => e.person.created,
    (a, b) => b.person.number - a.person.number,
  ),
};

/**
 * All the members in a sort's order, kept per sort. The sort is stable, so
 * the members a query keeps, taken in this order, are in the order sorting
 * just them would give.
 */
function sorted(activity: Activity, sort: string): Entry[] {
  let rows = activity.sorted.get(sort);
  if (!rows) {
    rows = [...activity.entries].sort(SORTS[sort]);
    activity.sorted.set(sort, rows);
  }
  return rows;
}

/** The members list of the view for the list's query parameters. */
export function member_list(view: DeskView, params: Params): PageAnswer<MemberAnswer> {
  let held = persons_of.get(view.members);
  if (!held) {
    held = make_persons(view.members);
    persons_of.set(view.members, held);
  }
  const activity = activity_of(view, held);
  const today = view.today;
  const tests: Array<(e: Entry) => boolean> = [];

  const q = text_param(params?.q).trim();
  if (q !== '') {
    const needle = search_name(q);
    // A member number as written: "007" is not member 7.
    const by_number_q = /^(0|[1-9]\d{0,14})$/.test(q);
    const number_q = Number(q);
    const digits = q.replace(/\D+/g, '');
    // A text of only blanks and signs has no digits to look for.
    const by_phone = digits !== '' && PHONE_LIKE.test(q);
    const tail = digits.slice(-9);
    const card = q.toUpperCase();
    tests.push(({ person: p }) => {
      if (p.name.includes(needle)) return true;
      if (by_number_q && number_q === p.raw_number) return true;
      if (by_phone && p.phone !== '' && p.phone.includes(tail)) return true;
      return typeof p.member.card_code === 'string' && p.member.card_code === card;
    });
  }
  const status = text_param(params?.status);
  if (status !== '') tests.push((e) => e.person.member.status === status);

  const state = text_param(params?.membership_state);
  if (state === 'active' || state === 'expiring' || state === 'expired') {
    const { has_current, current_end } = day_of_view(view, activity);
    const soon = add_days(today, EXPIRING_DAYS);
    if (state === 'active') tests.push((e) => has_current[e.at]);
    else if (state === 'expiring') tests.push((e) => current_end[e.at] !== '' && current_end[e.at] <= soon);
    else tests.push((e) => !has_current[e.at] && e.has_memberships);
  } else if (state === 'none') tests.push((e) => !e.has_memberships);

  const debt = params?.has_debt;
  if (debt !== undefined && debt !== null && debt !== false && String(debt) !== '0') tests.push((e) => e.balance > 0);

  // Dates that are not calendar dates are left aside (the server refuses them).
  const ends_from = text_param(params?.ends_from);
  if (DATE.test(ends_from)) tests.push((e) => e.latest_end >= ends_from);
  const ends_to = text_param(params?.ends_to);
  if (DATE.test(ends_to)) tests.push((e) => e.latest_end !== '' && e.latest_end <= ends_to);

  const documents = text_param(params?.documents);
  if (documents !== '') {
    const expiring = documents === 'expiring';
    const limit = expiring ? add_days(today, DOCUMENT_DAYS) : today;
    const hit = (day: string) => day !== '' && (expiring ? day <= limit : day < limit);
    tests.push((e) => hit(e.person.medical) || hit(e.person.license));
  }

  const sort_name = text_param(params?.sort);
  const rows = sorted(activity, Object.hasOwn(SORTS, sort_name) ? sort_name : 'recent');
  const kept = tests.length === 0 ? rows : rows.filter((e) => tests.every((test) => test(e)));
  // Only the rows of the asked page become member answers.
  const page = paginate(kept, params, MEMBERS_PER_PAGE);
  return { ...page, data: page.data.map((e) => member_answer(view, e.person.member)) };
}

/** Member answers sorted by name (accents and case aside), then number. */
export function by_member_name(answers: MemberAnswer[]): MemberAnswer[] {
  return answers
    .map((answer) => ({ answer, name: search_name(answer.full_name), number: Number(answer.member_number) || 0 }))
    .sort((a, b) => compare_code_points(a.name, b.name) || a.number - b.number)
    .map((e) => e.answer);
}
