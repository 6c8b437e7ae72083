import { badge_numbers_match, CARD_DIGITS as DIGITS, LOW_24_BITS } from '@/lib/reader';
import type { CheckinList, CheckinMember } from './types';

// Looking members up
//
// A gym's list holds thousands of members and every swipe looks one up, so
// each way of looking up is indexed once per members array (a list's
// members are read, never changed in place: a newer list or an overlay is a
// new array). An index that no longer agrees with its array (its length, or
// the member found) is made again.

type Lookups = { length: number; maps: Map<string, Map<string, unknown>>; badges?: BadgeIndex<unknown> };

const lookups = new WeakMap<readonly unknown[], Lookups>();

function lookups_of(members: readonly unknown[]): Lookups {
  let found = lookups.get(members);
  if (!found || found.length !== members.length) {
    found = { length: members.length, maps: new Map() };
    lookups.set(members, found);
  }
  return found;
}

/**
 * The first member whose `key` is `value` (null when `key` gives null),
 * through an index of the array built on first use.
 */
export function first_by<M>(members: readonly M[], name: string, key: (member: M) => string | null, value: string): M | undefined {
  const found = lookups_of(members);
  let map = found.maps.get(name) as Map<string, M> | undefined;
  if (!map) {
    map = new Map();
    for (const member of members) {
      const k = key(member);
      if (k !== null && !map.has(k)) map.set(k, member);
    }
    found.maps.set(name, map as Map<string, unknown>);
  }
  const member = map.get(value);
  if (member === undefined || key(member) === value) return member;
  // A member changed in place: look the slow way and index again next time.
  found.maps.delete(name);
  return members.find((m) => key(m) === value);
}

type BadgeIndex<M> = {
  equal: Map<string, M>;
  /** Members with a number above 24 bits, by its low 24 bits. */
  long_by_low: Map<number, M[]>;
  /** Members with a number of at most 24 bits, by its value. */
  short_by_value: Map<number, M[]>;
};

const has_badge = (member: { badge_number?: string | null }) => member.badge_number !== null && member.badge_number !== undefined && member.badge_number !== '';

function badge_index<M extends { badge_number?: string | null }>(members: readonly M[]): BadgeIndex<M> {
  const index: BadgeIndex<M> = { equal: new Map(), long_by_low: new Map(), short_by_value: new Map() };
  const add = (map: Map<number, M[]>, key: number, member: M) => {
    const list = map.get(key);
    if (list) list.push(member);
    else map.set(key, [member]);
  };
  for (const member of members) {
    if (!has_badge(member)) continue;
    const text = String(member.badge_number);
    if (!index.equal.has(text)) index.equal.set(text, member);
    if (!DIGITS.test(text)) continue;
    const value = BigInt(text);
    if (value > LOW_24_BITS) add(index.long_by_low, Number(value & LOW_24_BITS), member);
    else add(index.short_by_value, Number(value), member);
  }
  return index;
}

/** The member with that badge: an equal number first, else the only one matching by the low 24 bits. */
export function find_member_by_badge<M extends { badge_number?: string | null }>(members: readonly M[], number: string): M | null {
  const found = lookups_of(members);
  const index = (found.badges ??= badge_index(members)) as BadgeIndex<M>;
  const equal = index.equal.get(number);
  if (equal !== undefined) {
    if (has_badge(equal) && String(equal.badge_number) === number) return equal;
    // The index no longer agrees with the members: the slow way, and a new index next time.
    found.badges = undefined;
    const badged = members.filter(has_badge);
    const first = badged.find((member) => String(member.badge_number) === number);
    if (first) return first;
    const near = badged.filter((member) => badge_numbers_match(String(member.badge_number), number));
    return near.length === 1 ? near[0] : null;
  }
  if (!DIGITS.test(number)) return null;
  const value = BigInt(number);
  const candidates = (value > LOW_24_BITS ? index.short_by_value.get(Number(value & LOW_24_BITS)) : index.long_by_low.get(Number(value))) ?? [];
  // Each candidate is checked again, so that a member changed in place is never taken for another.
  const near = candidates.filter((member) => has_badge(member) && badge_numbers_match(String(member.badge_number), number));
  return near.length === 1 ? near[0] : null;
}

const id_key = (member: CheckinMember) => member.id;

/** The list's member with that id. */
export function member_by_id(list: CheckinList, memberId: string): CheckinMember | undefined {
  return first_by(list.members, 'id', id_key, memberId);
}
