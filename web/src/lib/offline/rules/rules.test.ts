import { describe, expect, it } from 'vitest';
import { ApiError } from '@/lib/api/error';
import i18n from '@/lib/i18n';
import { membership_answer } from '../answers';
import type { DeskView, Effect, Row } from '../types';
import { badge_numbers_match, match_offline_rule, normalise_badge, normalise_phone, prepare_write_body, random_card_code, random_code, run_offline_rule } from '.';

/** A desk view of a few rows, indexed as the desk view indexes them. */
function view_of(parts: { members?: Row[]; memberships?: Row[]; debts?: Row[]; payments?: Row[]; plans?: Row[] } = {}): DeskView {
  const by_id = (rows: Row[] = []) => Object.fromEntries(rows.map((row) => [String(row.id), row]));
  const of = (rows: Row[] = []) => {
    const lists: Record<string, Row[]> = {};
    for (const row of rows) if (row.gym_member_id) (lists[String(row.gym_member_id)] ??= []).push(row);
    return lists;
  };
  const now = Date.parse('2026-03-10T09:00:00Z');
  return {
    gymId: '1',
    mirror: {
      gymId: '1',
      generated_at: '',
      fetched_at: now,
      full_at: now,
      requested_at: now,
      clock_offset: 0,
      gym: { id: 1, timezone: 'Africa/Algiers', currency: 'DZD', next_member_number: 0 },
      plans: parts.plans ?? [],
      groups: [],
      debts: parts.debts ?? [],
      drop_in_types: [],
      members: by_id(parts.members),
      memberships: by_id(parts.memberships),
      payments: by_id(parts.payments),
      checkins: {},
      drop_ins: {},
    },
    members: by_id(parts.members),
    memberships: by_id(parts.memberships),
    payments: by_id(parts.payments),
    checkins: {},
    debts: by_id(parts.debts),
    dropIns: {},
    membershipsOf: of(parts.memberships),
    debtsOf: of(parts.debts),
    checkinsOf: {},
    paymentsOf: of(parts.payments),
    pendingMembers: new Set(),
    jobs: [],
    now,
    today: '2026-03-10',
  };
}

/** The view with a rule's effects applied, as the desk view applies a queued change. */
function apply(view: DeskView, effects: Effect[], memberIds: string[]): DeskView {
  const next = view_of({
    members: Object.values(view.members),
    memberships: Object.values(view.memberships),
    debts: Object.values(view.debts),
    payments: Object.values(view.payments),
    plans: view.mirror.plans,
  });
  const tables = { members: next.members, memberships: next.memberships, payments: next.payments, debts: next.debts, drop_ins: next.dropIns, checkins: next.checkins };
  for (const effect of effects) {
    const table = tables[effect.table];
    if (effect.op === 'put') table[effect.row.id] = effect.row;
    else if (effect.op === 'remove') delete table[effect.id];
    else if (table[effect.id]) table[effect.id] = { ...table[effect.id], ...effect.fields };
  }
  const rebuilt = view_of({
    members: Object.values(tables.members),
    memberships: Object.values(tables.memberships),
    debts: Object.values(tables.debts),
    payments: Object.values(tables.payments),
    plans: view.mirror.plans,
  });
  rebuilt.mirror = view.mirror;
  memberIds.forEach((id) => rebuilt.pendingMembers.add(id));
  return rebuilt;
}

const member = (id: string, extra: Partial<Row> = {}): Row => ({ id, full_name: `Member ${id}`, member_number: 1, status: 'active', card_code: null, ...extra });

function run(view: DeskView, method: 'post' | 'put' | 'delete', path: string, body: Record<string, unknown>) {
  return run_offline_rule({ view, gymId: '1', method, url: `/gyms/1${path}`, body: prepare_write_body(method, `/gyms/1${path}`, body), key: 'k' });
}

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

describe('normalise_phone', () => {
  it.each([
    ['0555123456', '+213555123456'],
    ['555123456', '+213555123456'],
    ['0555 12 34 56', '+213555123456'],
    ['00213555123456', '+213555123456'],
    ['213555123456', '+213555123456'],
    ['+213 555 12 34 56', '+213555123456'],
    ['+33 6 12 34 56 78', '+33612345678'],
    ['0033612345678', '+33612345678'],
    ['12345', '+12345'],
    ['  ', null],
    ['abc', null],
    [null, null],
  ])('%s gives %s', (value, expected) => {
    expect(normalise_phone(value)).toBe(expected);
  });
});

describe('card numbers', () => {
  it.each([
    [' 00 42 ', '42'],
    ['0000', '0'],
    ['12345678901234567890', '12345678901234567890'],
    ['123456789012345678901', false],
    ['12a4', false],
    ['-12', false],
    ['', null],
    [null, null],
    [true, false],
  ])('%j is stored as %j', (value, expected) => {
    expect(normalise_badge(value)).toBe(expected);
  });

  it.each([
    ['12345678', '12345678', true],
    ['12345678', '29122894', true], // 12345678 + 2^24
    ['29122894', '12345678', true],
    ['16777215', '33554431', true], // the highest 24-bit number and the same low bits above it
    ['16777216', '33554432', false], // the smaller does not fit in 24 bits
    ['100', '16777215', false], // the larger is not above 24 bits
    ['0', '16777216', true],
    ['12345678', '18446744073721897294', true], // beyond 64 bits: 2^64 + 12345678
    ['12345678', '29122895', false],
  ])('%s and %s: %s', (a, b, expected) => {
    expect(badge_numbers_match(a, b)).toBe(expected);
  });
});

describe('random codes', () => {
  it('draws again the bytes that would favour the first symbols', () => {
    // With 10 symbols, bytes 250 to 255 would give "0" to "5" one time too many.
    const bytes = [255, 250, 3, 251, 9, 19, 254, 0];
    const source = (buffer: Uint8Array) => {
      for (let i = 0; i < buffer.length; i++) buffer[i] = bytes.shift() ?? 0;
    };
    expect(random_code('0123456789', 4, source)).toBe('3990');
  });

  it('gives a card code no member has', () => {
    const taken = 'A'.repeat(12);
    const draws = [0, 1];
    const source = (buffer: Uint8Array) => buffer.fill(draws.shift() ?? 0);
    const view = view_of({ members: [member('m1', { card_code: taken })] });
    expect(random_card_code(view, source)).toBe('B'.repeat(12));
  });

  it('uses only the card alphabet', () => {
    const code = random_card_code(view_of());
    expect(code).toMatch(/^[ABCDEFGHJKLMNPQRSTUVWXYZ2-9]{12}$/);
  });
});

describe('prepare_write_body', () => {
  const uuid = /^[0-9a-f-]{36}$/;

  it.each([
    ['post', '/members', ['id']],
    ['post', '/members/m1/memberships', ['id', 'debt_id']],
    ['post', '/members/m1/debts', ['id']],
    ['post', '/drop-ins', ['id']],
  ])('%s %s gets %j', (method, path, keys) => {
    const prepared = prepare_write_body(method, `/gyms/1${path}`, { amount: 5 }) as Record<string, unknown>;
    expect(Object.keys(prepared).sort()).toEqual(['amount', ...keys].sort());
    for (const key of keys) expect(prepared[key]).toMatch(uuid);
  });

  it('adds the debt id to a membership edit only when it sets a price', () => {
    const path = '/gyms/1/members/m1/memberships/s1';
    expect(prepare_write_body('put', path, { price: 100 })).toMatchObject({ debt_id: expect.stringMatching(uuid) });
    expect(prepare_write_body('put', path, { notes: 'x' })).toEqual({ notes: 'x' });
  });

  it("adds the ids of a new member's membership, keeps the ids given and leaves the caller's object as it was", () => {
    const body = { id: 'given', full_name: 'A', membership: { plan_id: 'p', id: 'ms' } };
    const prepared = prepare_write_body('post', '/gyms/1/members', body) as { id: string; membership: Record<string, unknown> };
    expect(prepared.id).toBe('given');
    expect(prepared.membership).toEqual({ plan_id: 'p', id: 'ms', debt_id: expect.stringMatching(uuid) });
    expect(body.membership).toEqual({ plan_id: 'p', id: 'ms' });
    expect(prepare_write_body('post', '/gyms/1/members', { full_name: 'B', membership: null })).toMatchObject({ membership: null });
  });

  it('leaves form data, other routes and other bodies alone', () => {
    const form = new FormData();
    expect(prepare_write_body('post', '/gyms/1/members', form)).toBe(form);
    expect(prepare_write_body('post', '/gyms/1/plans', { name: 'x' })).toEqual({ name: 'x' });
    expect(prepare_write_body('post', '/gyms/1/members', null)).toBeNull();
  });
});

describe('match_offline_rule', () => {
  it.each([
    ['post', '/gyms/1/members', 'create_member_offline'],
    ['put', '/gyms/1/members/m1', 'update_member_offline'],
    ['post', '/gyms/1/members/m1/update', 'update_member_offline'],
    ['delete', '/gyms/1/members/m1', 'archive_member_offline'],
    ['post', '/gyms/1/members/m1/debts/pay', 'pay_debt_offline'],
    ['delete', '/gyms/1/members/m1/debts/d1', 'remove_debt_offline'],
    ['post', '/gyms/1/drop-ins/x/cancel', 'cancel_drop_in_offline'],
    ['get', '/gyms/1/members', null],
    ['post', '/gyms/1/members/m1', null],
    ['post', '/gyms/1/members/m1/debts/pay/extra', null],
    ['post', '/gyms/1/plans', null],
    ['post', '/members', null],
  ])('%s %s → %s', (method, path, name) => {
    expect(match_offline_rule(method, path)?.name ?? null).toBe(name);
  });

  it('never matches form data', () => {
    expect(match_offline_rule('post', '/gyms/1/members', new FormData())).toBeNull();
  });

  it('refuses a request of another gym than the view', async () => {
    const error = await failure(run_offline_rule({ view: view_of(), gymId: '2', method: 'post', url: '/gyms/1/members', body: {}, key: 'k' }));
    expect(error.code).toBe('needs_internet');
  });
});

describe('members', () => {
  it('needs the internet to enrol a fingerprint', async () => {
    const error = await failure(run(view_of(), 'post', '/members', { full_name: 'A', device_pin: '12' }));
    expect(error.code).toBe('needs_internet');
  });

  it('replays a new member with its number, card code, time and the terms of its membership', async () => {
    const plan = { id: 'p1', name: 'Monthly', price: 3000, duration_days: 30, deleted: false };
    const view = view_of({ members: [member('m1', { member_number: 41 })], plans: [plan] });
    const outcome = await run(view, 'post', '/members', { full_name: 'Lina', membership: { plan_id: 'p1', amount_paid: 1000, price: 3000, duration_days: 30 } });
    const body = outcome.body as Record<string, any>;
    const created = outcome.effects[0] as Extract<Effect, { op: 'put' }>;
    expect(body).toMatchObject({ id: created.row.id, member_number: 42, card_code: created.row.card_code, at: '2026-03-10T09:00:00.000Z' });
    expect(body.membership).toMatchObject({ start_date: '2026-03-10', end_date: '2026-04-09', duration_days: null, at: body.at });
    expect(outcome.label).toBe(i18n.t('offline.change.memberCreated', { name: 'Lina' }));

    const answer = outcome.answer(apply(view, outcome.effects, outcome.memberIds)) as Record<string, any>;
    expect(answer).toMatchObject({ id: body.id, pending_sync: true, balance_due: 2000 });
    expect(answer.current_membership).toMatchObject({ id: body.membership.id, is_active: true, price: 3000 });
  });

  it('reports a nested membership refusal before anything is made', async () => {
    const error = await failure(run(view_of(), 'post', '/members', { full_name: 'A', membership: { price: 100 } }));
    expect(error.code).toBe('duration_required');
  });

  it.each([
    ['active', { status: 'blocked' }, 'memberBlocked', 'Member m1'],
    ['blocked', { status: 'active', full_name: 'Sara' }, 'memberUnblocked', 'Sara'],
    ['blocked', { status: 'blocked', notes: 'x' }, 'memberUpdated', 'Member m1'],
    ['active', { full_name: ' Sara ' }, 'memberUpdated', 'Sara'],
  ])('labels an edit of a member %s with %j as %s', async (status, body, key, name) => {
    const view = view_of({ members: [member('m1', { status })] });
    const outcome = await run(view, 'put', '/members/m1', body);
    expect(outcome.label).toBe(i18n.t(`offline.change.${key}`, { name }));
  });

  it.each([
    [{ gender: 'other' }, 'gender'],
    [{ medical_expires_on: '2026-13-01' }, 'medical_expires_on'],
    [{ status: 'archived' }, 'status'],
  ])('refuses %j as the server form would', async (body, field) => {
    const error = await failure(run(view_of({ members: [member('m1')] }), 'put', '/members/m1', body));
    expect(Object.keys(error.errors ?? {})).toEqual([field]);
  });

  it('never clears a status', async () => {
    const outcome = await run(view_of({ members: [member('m1', { status: 'blocked' })] }), 'put', '/members/m1', { status: null, notes: '' });
    expect(outcome.effects).toEqual([{ table: 'members', op: 'patch', id: 'm1', fields: { notes: null } }]);
  });

  it('answers a missing member as not on this PC', async () => {
    const error = await failure(run(view_of(), 'put', '/members/nobody', { full_name: 'x' }));
    expect([error.status, error.code, error.message]).toEqual([404, 'not_found', i18n.t('offline.notInCopy')]);
  });
});

describe('memberships', () => {
  const running: Row = {
    id: 's1',
    gym_member_id: 'm1',
    plan_id: null,
    start_date: '2026-02-09',
    end_date: '2026-03-10',
    status: 'active',
    price: 3000,
    amount_paid: 3000,
    sessions_total: 10,
    sessions_used: 4,
    notes: 'kept',
  };

  it.each([
    ['a renewal while one runs', [running], 'renewal', '2026-03-11'],
    ['a first sale', [], 'membership', '2026-03-10'],
    ['a sale after an expired one', [{ ...running, status: 'expired', end_date: '2026-03-01' }], 'membership', '2026-03-10'],
  ])('%s', async (_name, memberships, key, start) => {
    const view = view_of({ members: [member('m1')], memberships });
    const outcome = await run(view, 'post', '/members/m1/memberships', { duration_days: 30, price: 3000 });
    expect(outcome.label).toBe(i18n.t(`offline.change.${key}`, { name: 'Member m1' }));
    expect(outcome.body).toMatchObject({ start_date: start, duration_days: null });
  });

  it.each([
    [{ price: 2000 }, { price: 2000, amount_paid: 2000 }],
    [{ sessions_total: null }, { sessions_total: null }],
    [{ notes: null }, { notes: null }],
    [{ start_date: null, end_date: null, sessions_used: null }, {}],
    [
      { end_date: '2026-03-20', sessions_used: 2 },
      { end_date: '2026-03-20', sessions_used: 2 },
    ],
  ])('an edit of %j changes only %j', async (body, patch) => {
    const view = view_of({ members: [member('m1')], memberships: [running] });
    const outcome = await run(view, 'put', '/members/m1/memberships/s1', body);
    const first = outcome.effects[0] as Extract<Effect, { op: 'patch' }>;
    expect(first).toMatchObject({ table: 'memberships', id: 's1' });
    expect(first.fields).toEqual(patch);
  });

  it('answers an edit with the membership as the server shows it', async () => {
    const view = view_of({ members: [member('m1')], memberships: [running] });
    const outcome = await run(view, 'put', '/members/m1/memberships/s1', { end_date: '2026-03-15' });
    const next = apply(view, outcome.effects, outcome.memberIds);
    expect(outcome.answer(next)).toEqual(membership_answer(next, { ...running, end_date: '2026-03-15' }));
  });

  it('reactivates an expired membership only while sessions are left', async () => {
    const expired = { ...running, status: 'expired', end_date: '2026-03-01' };
    for (const [used, status] of [
      [4, 'active'],
      [10, undefined],
    ] as const) {
      const view = view_of({ members: [member('m1')], memberships: [{ ...expired, sessions_used: used }] });
      const outcome = await run(view, 'put', '/members/m1/memberships/s1', { end_date: '2026-03-31' });
      expect((outcome.effects[0] as Extract<Effect, { op: 'patch' }>).fields.status).toBe(status);
    }
  });

  it('refuses a payment method the server does not know', async () => {
    const view = view_of({ members: [member('m1')] });
    const error = await failure(run(view, 'post', '/members/m1/memberships', { duration_days: 3, price: 10, payment_method: 'bitcoin' }));
    expect(Object.keys(error.errors ?? {})).toEqual(['payment_method']);
  });

  it('refuses a date that is no day', async () => {
    const view = view_of({ members: [member('m1')] });
    const error = await failure(run(view, 'post', '/members/m1/memberships', { start_date: '2026-02-30', duration_days: 3 }));
    expect(Object.keys(error.errors ?? {})).toEqual(['start_date']);
  });

  it('settles a debt the edit brings to what was paid, keeping when it was settled', async () => {
    const debt = {
      id: 'd1',
      gym_member_id: 'm1',
      membership_id: 's1',
      amount: 1000,
      paid_amount: 1000,
      remaining: 0,
      settled_at: '2026-03-01T00:00:00Z',
      created_at: '2026-02-09T00:00:00Z',
    };
    const view = view_of({ members: [member('m1')], memberships: [{ ...running, price: 4000 }], debts: [debt] });
    const outcome = await run(view, 'put', '/members/m1/memberships/s1', { price: 3500 });
    expect(outcome.effects[1]).toEqual({ table: 'debts', op: 'patch', id: 'd1', fields: { amount: 1000, remaining: 0, settled_at: '2026-03-01T00:00:00Z' } });
  });
});

describe('debts', () => {
  it.each([[0.994], [-5], ['abc'], [null]])('refuses to add %j', async (amount) => {
    const error = await failure(run(view_of({ members: [member('m1')] }), 'post', '/members/m1/debts', { amount }));
    expect(error.errors).toEqual({ amount: [i18n.t('offline.errors.amountInvalid')] });
  });

  it('rounds what is paid to the cent and spreads it without losing a cent', async () => {
    const debts = [1, 2, 3].map((n) => ({
      id: `d${n}`,
      gym_member_id: 'm1',
      amount: 33.33,
      paid_amount: 0,
      remaining: 33.33,
      settled_at: null,
      created_at: `2026-03-0${n}T00:00:00Z`,
    }));
    const outcome = await run(view_of({ members: [member('m1')], debts }), 'post', '/members/m1/debts/pay', { amount: '99.994' });
    const patches = outcome.effects.filter((e): e is Extract<Effect, { op: 'patch' }> => e.op === 'patch');
    expect(patches.map((p) => p.fields.remaining)).toEqual([0, 0, 0]);
    expect(outcome.effects.at(-1)).toMatchObject({ table: 'payments', row: { amount: 99.99 } });
  });
});
