import { describe, expect, it } from 'vitest';
import { badge_numbers_match } from '@/lib/reader';
import {
  decide_badge,
  decide_code,
  decide_for_member,
  decide_scan,
  decode_checkin_payload,
  find_member_by_badge,
  gym_local_time,
  matches_slots,
  pass_signature,
  week_start_of,
} from './engine';
import { algiers, HALL, member, membership, POOL, roster, THURSDAY_1630, visit } from './test-kit';

const UUID = 'aaaaaaaa-0000-4000-8000-000000000001';

async function pass_for(memberId: string, secret: string, now: number, steps = 0): Promise<string> {
  const step = Math.floor(now / 1000 / 30) + steps;
  return `KP1:M:${memberId}.${step}.${await pass_signature(secret, `M:${memberId}:${step}`)}`;
}

describe('decoding a scanned text', () => {
  it.each([
    ['a lower-case pass', `kp1:m:${UUID}.123.abcdef0123456789abcd`, { memberId: UUID, step: 123, signature: 'abcdef0123456789abcd' }],
    ['an upper-case pass', `KP1:M:${UUID.toUpperCase()}.123.ABCDEF0123456789ABCD`, { memberId: UUID, step: 123, signature: 'abcdef0123456789abcd' }],
    ['a prefixed card code', '  kp1:c:abc123  ', { cardCode: 'ABC123' }],
    ['a bare 12-character card code', 'cardab123456', { cardCode: 'CARDAB123456' }],
    ['11 characters', 'CARDAB12345', null],
    ['13 characters', 'CARDAB1234567', null],
    ['a pass with a 19-digit signature', `KP1:M:${UUID}.123.abcdef0123456789abc`, null],
    ['a prefixed code of 5 characters', 'KP1:C:ABC12', null],
    ['an empty text', '   ', null],
  ])('%s', (_name, text, decoded) => {
    expect(decode_checkin_payload(text)).toEqual(decoded);
  });
});

describe('the pass signature', () => {
  it('is the first 20 hex digits of HMAC-SHA-256', async () => {
    // The well-known HMAC-SHA-256 test value of this key and message.
    expect(await pass_signature('key', 'The quick brown fox jumps over the lazy dog')).toBe('f7bc83f430538424b132');
  });
});

describe('time in the gym', () => {
  it.each([
    ['local midnight is minute 0', '2026-03-11T23:00:00Z', 'Africa/Algiers', { date: '2026-03-12', minutes: 0, weekday: 4 }],
    ['the last minute of a day', '2026-03-12T22:59:00Z', 'Africa/Algiers', { date: '2026-03-12', minutes: 1439, weekday: 4 }],
    ['an unknown zone is Algiers', '2026-03-12T15:30:00Z', 'Mars/Olympus', { date: '2026-03-12', minutes: 990, weekday: 4 }],
    ['another zone shifts the day', '2026-03-12T23:30:00Z', 'Asia/Tokyo', { date: '2026-03-13', minutes: 510, weekday: 5 }],
  ])('%s', (_name, at, zone, expected) => {
    expect(gym_local_time(Date.parse(at), zone)).toEqual(expected);
  });

  it.each([
    ['a Saturday starts its week', '2026-03-14', '2026-03-14'],
    ['a Friday is six days in', '2026-03-20', '2026-03-14'],
    ['a Sunday is one day in', '2026-03-15', '2026-03-14'],
    ['across a month', '2026-03-02', '2026-02-28'],
  ])('%s', (_name, date, start) => {
    expect(week_start_of(date)).toBe(start);
  });

  it.each([
    ['17:44', false],
    ['17:45', true],
    ['20:00', true],
    ['20:01', false],
  ])('a slot 18:00-20:00 with 15 minutes early entry at %s: %s', (time, ok) => {
    const [h, m] = time.split(':').map(Number);
    expect(matches_slots(h * 60 + m, [{ start: '18:00', end: '20:00' }], 15)).toBe(ok);
  });

  it('a slot ending before it starts never matches', () => {
    expect(matches_slots(23 * 60, [{ start: '22:00', end: '02:00' }], 0)).toBe(false);
  });
});

describe('badge numbers', () => {
  it.each([
    ['equal texts', '00123', '00123', true],
    ['a long read of a 24-bit number', '123', '16777339', true],
    ['the reverse order', '16777339', '123', true],
    ['leading zero against the number', '0123', '123', false],
    ['other low bits', '124', '16777339', false],
    ['both above 24 bits', '16777339', '33554555', false],
    ['not digits', '12a', '12', false],
    ['21 digits', '123456789012345678901', '123', false],
    ['a number past 2^53 keeps its low bits', '9007199254740993', '1', true],
    ['20 digits whose low 24 bits match', '18446744073709551615', '16777215', true],
  ])('%s: %s and %s', (_name, a, b, match) => {
    expect(badge_numbers_match(a, b)).toBe(match);
  });

  const a = member({ id: 'a', badge_number: '123' });
  const b = member({ id: 'b', badge_number: '16777339' });
  const c = member({ id: 'c', badge_number: '33554555' });
  const none = member({ id: 'n', badge_number: null });
  const one = member({ id: 'one', badge_number: '1' });
  const huge = member({ id: 'huge', badge_number: '9007199254740993' });

  it.each([
    ['an equal number wins over a 24-bit match', [none, b, a], '123', 'a'],
    ['the first of two equal numbers', [a, member({ id: 'a2', badge_number: '123' })], '123', 'a'],
    ['a number past 2^53 finds the short one by its low bits', [none, one], '9007199254740993', 'one'],
    ['a short number finds one past 2^53 by its low bits', [a, huge], '1', 'huge'],
    ['a short number with a leading zero finds a long one by its value', [b], '0123', 'b'],
    ['a number that is not digits matches only equal text', [b, member({ id: 'x', badge_number: 'AB12' })], 'AB12', 'x'],
    ['one 24-bit match is the member', [none, a], '16777339', 'a'],
    ['two members matching by the low bits give nobody', [b, c], '123', null],
    ['no badge at all', [none], '123', null],
  ])('%s', (_name, members, number, id) => {
    expect(find_member_by_badge(members, number)?.id ?? null).toBe(id);
  });
});

describe('deciding a request', () => {
  const amina = member({ badge_number: '123' });

  it('refuses card codes when the gym has no card setting, but takes codes without a code setting', async () => {
    const list = roster([amina], { allow_card: undefined, allow_checkin_code: undefined });
    expect((await decide_scan(list, [], 'CARDAB123456', THURSDAY_1630, null)).result).toMatchObject({ status: 'denied', reason: 'method_disabled', member: null });
    expect(decide_code(list, [], '1234', THURSDAY_1630).result).toMatchObject({ status: 'granted', checkin: { method: 'code' } });
    expect(decide_code(roster([amina], { allow_checkin_code: false }), [], '1234', THURSDAY_1630).result.reason).toBe('method_disabled');
  });

  it.each([
    ['this step, upper case', 0, 'secret-1', true, { status: 'granted', reason: null }],
    ['one step old', -1, 'secret-1', false, { status: 'granted', reason: null }],
    ['two steps old with a correct signature', -2, 'secret-1', false, { status: 'denied', reason: 'expired_code' }],
    ['a wrong signature inside the window', 0, 'other', false, { status: 'denied', reason: 'invalid_code' }],
    ['a wrong signature outside the window', 2, 'other', false, { status: 'denied', reason: 'expired_code' }],
  ])('a member pass %s', async (_name, steps, secret, upper, expected) => {
    let text = await pass_for(amina.id, secret, THURSDAY_1630, steps);
    if (upper) text = text.toUpperCase();
    const decision = await decide_scan(roster([amina]), [], text, THURSDAY_1630, null);
    expect(decision.result).toMatchObject(expected);
    expect(decision.result.member?.id).toBe(amina.id);
    if (expected.status === 'granted') expect(decision.result.checkin?.method).toBe('member_qr');
  });

  it('a pass of a member without a pass secret is refused', async () => {
    const text = await pass_for(amina.id, 'secret-1', THURSDAY_1630);
    const decision = await decide_scan(roster([member({ pass_secret: null })]), [], text, THURSDAY_1630, null);
    expect(decision.result).toMatchObject({ status: 'denied', reason: 'invalid_code' });
  });

  it.each([
    ['an undecodable text', 'hello', { reason: 'invalid_code' }],
    ['an unknown card', 'KP1:C:NOBODY', { reason: 'member_not_found' }],
    ['passes turned off', null, { reason: 'method_disabled' }],
  ])('a scan of %s is refused without a member', async (_name, text, expected) => {
    const list = text === null ? roster([amina], { allow_member_qr: false }) : roster([amina]);
    const scanned = text ?? (await pass_for(amina.id, 'secret-1', THURSDAY_1630));
    const decision = await decide_scan(list, [], scanned, THURSDAY_1630, null);
    expect(decision.result).toMatchObject({ status: 'denied', member: null, ...expected });
  });

  it('a bare card code scanned in lower case is the card method', async () => {
    const decision = await decide_scan(roster([amina]), [], 'cardab123456', THURSDAY_1630, null);
    expect(decision.result).toMatchObject({ status: 'granted', checkin: { method: 'card' } });
  });

  it('a badge finds the member by the 24-bit rule and decides at the swiped section', () => {
    const pool_only = member({ badge_number: '123', memberships: [membership({ section_ids: [POOL] })] });
    const at_hall = decide_badge(roster([pool_only]), [], '16777339', THURSDAY_1630, HALL);
    expect(at_hall.result).toMatchObject({ status: 'denied', reason: 'section_not_in_plan', membership: { id: 'ms-1' } });
    const at_pool = decide_badge(roster([pool_only]), [], '16777339', THURSDAY_1630, POOL);
    expect(at_pool.result).toMatchObject({ status: 'granted', checkin: { method: 'nfc', section_id: POOL } });
    expect(decide_badge(roster([pool_only]), [], '999', THURSDAY_1630, null).result.reason).toBe('member_not_found');
  });
});

describe('deciding for a member', () => {
  const now = THURSDAY_1630;
  const decide = (m: ReturnType<typeof member>, visits = [] as ReturnType<typeof visit>[], at = now, section: string | null = null, list = roster([m])) =>
    decide_for_member(list, visits, m, at, 'manual', section);

  it('a member with a visit today on this PC comes in again, uncounted, even at the weekly limit', () => {
    const m = member({ memberships: [membership({ weekly_limit: 2, visits_this_week: 1 })] });
    const earlier = visit({ id: 'v-morning', at: '2026-03-12T07:00:00Z' });
    const decision = decide(m, [earlier]);
    expect(decision.reentry).toBe(true);
    expect(decision.result).toMatchObject({
      status: 'granted',
      message: 'Welcome back! Already counted today.',
      checkin: { id: 'v-morning', checked_in_at: '2026-03-12T07:00:00.000Z' },
      reentry: { id: '', method: 'manual', entered_at: new Date(now).toISOString() },
    });
  });

  it('a re-entry still follows the plan hours', () => {
    const m = member({ memberships: [membership({ time_slots: [{ start: '06:00', end: '10:00' }] })] });
    const decision = decide(m, [visit({ at: '2026-03-12T07:00:00Z' })]);
    expect(decision.result).toMatchObject({ status: 'denied', reason: 'outside_allowed_hours' });
  });

  it('an entry the list saw today (last_checkin_at) without a membership is a re-entry at the main door only', () => {
    const m = member({ last_checkin_at: '2026-03-12T08:00:00Z' });
    expect(decide(m).reentry).toBe(true);
    expect(decide(m, [], now, POOL).reentry).toBe(false);
  });

  it('a visit of yesterday (gym time) is no re-entry', () => {
    // 23:30 UTC on the 11th is 00:30 on the 12th in Algiers; 22:30 UTC is still the 11th.
    expect(decide(member(), [visit({ at: '2026-03-11T23:30:00Z' })]).reentry).toBe(true);
    expect(decide(member(), [visit({ at: '2026-03-11T22:30:00Z' })]).reentry).toBe(false);
  });

  it('at a main door a membership of sections counted at their own doors is set aside; alone it lets the member pass', () => {
    const pool = membership({ id: 'ms-pool', section_ids: [POOL], end_date: '2026-03-20' });
    const open = membership({ id: 'ms-open', allowed_days: [0, 1, 2, 3, 4, 5, 6] });
    const counted = decide(member({ memberships: [pool, open] }));
    expect(counted).toMatchObject({ passage: false, membership: { id: 'ms-open' } });
    expect(counted.result.checkin).not.toBeNull();

    const closed = membership({ id: 'ms-open', allowed_days: [5] });
    const passage = decide(member({ memberships: [pool, closed] }));
    expect(passage).toMatchObject({ passage: true, membership: { id: 'ms-pool' } });
    expect(passage.result).toMatchObject({ status: 'granted', message: 'Welcome! Counted at the door of the section.', checkin: null, passage: true });
  });

  it('a pack with 3 sessions left and 1 counted here shows 1 left after this visit and warns', () => {
    const m = member({ memberships: [membership({ sessions_total: 10, sessions_remaining: 3 })] });
    const decision = decide(m, [visit({ at: '2026-03-10T08:00:00Z', consumesSession: true })]);
    expect(decision.result).toMatchObject({ status: 'granted', membership: { sessions_remaining: 1 }, warnings: ['few_sessions_left'] });
  });

  it.each([
    ['a blocked member', member({ status: 'blocked' }), 'member_blocked', null],
    ['a membership starting tomorrow', member({ memberships: [membership({ start_date: '2026-03-13' })] }), 'membership_not_started', 'ms-1'],
    [
      'a pack used up on this PC',
      member({ memberships: [membership({ sessions_total: 5, sessions_remaining: 1 })] }),
      'sessions_exhausted',
      'ms-1',
      [visit({ at: '2026-03-09T08:00:00Z', consumesSession: true })],
    ],
    [
      'only a latest membership saying exhausted',
      member({
        memberships: [],
        latest_membership: {
          id: 'ms-old',
          plan_name: 'Pack',
          group_name: null,
          start_date: '2026-02-01',
          end_date: '2026-04-01',
          sessions_total: 5,
          sessions_remaining: 0,
          sessions_exhausted: true,
        },
      }),
      'sessions_exhausted',
      'ms-old',
    ],
    ['nothing at all', member({ memberships: [] }), 'no_active_membership', null],
    ['a day the plan leaves out', member({ memberships: [membership({ allowed_days: [5, 6] })] }), 'day_not_allowed', 'ms-1'],
    ['outside the plan hours', member({ memberships: [membership({ time_slots: [{ start: '06:00', end: '10:00' }] })] }), 'outside_allowed_hours', 'ms-1'],
    ['an empty class list', member({ memberships: [membership({ group_schedule: [] })] }), 'outside_group_schedule', 'ms-1'],
    ['a class on another day', member({ memberships: [membership({ group_schedule: [{ day: 3, start: '16:00', end: '18:00' }] })] }), 'outside_group_schedule', 'ms-1'],
    [
      'the weekly limit with a visit of this week on this PC',
      member({ memberships: [membership({ weekly_limit: 2, visits_this_week: 1 })] }),
      'weekly_limit_reached',
      'ms-1',
      [visit({ at: '2026-03-09T08:00:00Z' })],
    ],
  ])('refuses %s', (_name, m, reason, membershipId, visits = []) => {
    const decision = decide(m, visits);
    expect(decision.result).toMatchObject({ status: 'denied', reason, warnings: [] });
    expect(decision.result.membership?.id ?? null).toBe(membershipId);
  });

  it('a class today at its time (with early entry) lets the member in', () => {
    const m = member({ memberships: [membership({ group_schedule: [{ day: '4', start: '16:45', end: '18:00' }] })] });
    expect(decide(m).result.status).toBe('granted');
  });

  it('visits_this_week of a list of another week are not counted', () => {
    const m = member({ memberships: [membership({ weekly_limit: 2, visits_this_week: 2 })] });
    expect(decide(m).result.reason).toBe('weekly_limit_reached');
    expect(decide(m, [], now, null, roster([m], {}, { week_start: '2026-02-28' })).result.status).toBe('granted');
  });

  it('a failing first membership leaves the next one to carry the visit', () => {
    const m = member({ memberships: [membership({ id: 'ms-a', allowed_days: [5] }), membership({ id: 'ms-b' })] });
    expect(decide(m).membership?.id).toBe('ms-b');
  });

  it('warns in order: medical, licence, end of membership', () => {
    const m = member({
      medical_expires_on: '2026-03-11',
      license_expires_on: '2026-03-26',
      memberships: [membership({ end_date: '2026-03-15' })],
    });
    const result = decide(m).result;
    expect(result.warnings).toEqual(['medical_expired', 'license_expiring', 'expires_soon']);
    expect(result.membership?.days_remaining).toBe(3);
    const later = member({ license_expires_on: '2026-03-27', memberships: [membership({ end_date: '2026-03-16' })] });
    expect(decide(later).result.warnings).toEqual([]);
  });

  it('a membership is valid from its first to its last day included', () => {
    const m = member({ memberships: [membership({ start_date: '2026-03-12', end_date: '2026-03-12' })] });
    expect(decide(m, [], algiers('2026-03-12', '00:00')).result.status).toBe('granted');
    expect(decide(m, [], algiers('2026-03-13', '00:00')).result.status).toBe('denied');
  });
});
