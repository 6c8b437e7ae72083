import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CheckinResult } from '@/lib/checkin';
import type { Gate } from '@/lib/gates';
import { checkin_result } from '@/testing/fixtures';
import { arrival_for_badge, arrival_for_fingerprint, arrival_for_result, arrivals_store, publish_arrival, reset_arrivals, use_arrivals } from './arrivals';
import { gates_serving, shows_on_screen, type DoorFilter } from './door-filter';
import { LIVE_NOW as NOW, live_event, live_member } from '@/testing/live';
import { merge_live } from './merge';
import type { Arrival, LiveEvent, LiveList } from './types';
import { load_desk_copy } from '@/lib/offline/desk-copy';
import { desk_copy } from '@/lib/offline/desk-view.test-kit';

vi.mock('@/lib/offline/desk-copy', () => ({ load_desk_copy: vi.fn() }));

const ago = (ms: number) => new Date(NOW - ms).toISOString();

const result = (overrides: Partial<CheckinResult> = {}): CheckinResult =>
  checkin_result({
    message: 'Welcome!',
    checkin: { id: '9', method: 'code', checked_in_at: ago(0), section_id: null },
    member: { id: 'm1', member_number: 12, full_name: 'Samir Benali', photo: null, status: 'active' },
    membership: { id: 'ms1', plan_name: 'Monthly', start_date: '2026-03-01', end_date: '2026-03-31', days_remaining: 19, sessions_total: null, sessions_remaining: null },
    ...overrides,
  });

/** The server's record of a member's check-in `ms` before now. */
const server_event = (key: string, ms: number, member_id = 'm1'): LiveEvent => live_event({ key, at: ago(ms), member: live_member({ id: member_id }) });

const listed = (events: LiveEvent[], total = events.length): LiveList => ({ today: { total }, events });

afterEach(() => {
  reset_arrivals();
  vi.useRealTimers();
});

describe('building arrivals', () => {
  it('shows a granted desk check-in at its own time and method, counted unless a re-entry', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
    const first = await arrival_for_result('4', result(), 'manual', null);
    expect(first).toMatchObject({
      key: `l:m1:${ago(0)}`,
      gymId: '4',
      counts: true,
      method: 'code',
      status: 'granted',
      member: { balance_due: 0, membership: { state: 'active' } },
    });
    const again = await arrival_for_result('4', result({ checkin: null, reentry: { id: 'r', method: 'nfc', entered_at: ago(1000) } }), 'code', null);
    expect(again).toMatchObject({ counts: false, method: 'nfc', at: ago(1000) });
    expect(await arrival_for_result('4', result({ status: 'denied' }), 'code', null)).toBeNull();
    expect(await arrival_for_result('4', result({ status: 'queued' }), 'code', null)).toBeNull();
    expect(arrivals_store.get().list.map((a) => a.key)).toEqual([first!.key, again!.key]);
  });

  it('shows what the member still owes on the desk copy, settled debts and other members aside', async () => {
    const debt = (id: string, member: string, amount: unknown, paid: unknown, settled_at: string | null = null) => ({
      id,
      gym_member_id: member,
      amount,
      paid_amount: paid,
      settled_at,
    });
    vi.mocked(load_desk_copy).mockResolvedValue(
      desk_copy({
        gymId: '4',
        debts: [debt('d1', 'm1', '2000.00', '500.00'), debt('d2', 'm1', 300, 0), debt('d3', 'm1', 900, 0, '2026-03-01T08:00:00Z'), debt('d4', 'm2', 700, 0)],
      }),
    );
    const arrival = await arrival_for_result('4', result(), 'code', null);
    expect(arrival?.member?.balance_due).toBe(1800);
  });

  it.each<[string, Partial<CheckinResult>, string]>([
    ['no membership', { membership: null }, 'none'],
    ['a week left', { membership: { ...result().membership!, days_remaining: 7 } }, 'expiring'],
    ['refused, nothing running', { status: 'denied', reason: 'no_active_membership', membership: null }, 'expired'],
    ['refused, sessions used up', { status: 'denied', reason: 'sessions_exhausted' }, 'expired'],
  ])('a member with %s has the membership state %s', async (_name, overrides, state) => {
    const arrival = await arrival_for_fingerprint('4', '17', NOW, result(overrides), 'CGXK2');
    expect(arrival?.member?.membership.state).toBe(state);
  });

  it('shows an unknown finger and an unknown card by what the device knows, never counted', async () => {
    const finger = await arrival_for_fingerprint('4', '88', NOW, null, 'CGXK2');
    const card = await arrival_for_badge('4', '555', NOW, result({ status: 'denied', member: null }), 'Blue tag', 'g1');
    const at = new Date(NOW).toISOString();
    expect(finger).toMatchObject({ key: `l:pin:88:${at}`, status: 'unknown_user', method: 'biometric', pin: '88', door: 'terminal:CGXK2', counts: false, member: null });
    expect(card).toMatchObject({
      key: `l:badge:555:${at}`,
      status: 'unknown_user',
      method: 'nfc',
      pin: '555',
      device_user_name: 'Blue tag',
      door: 'gate:g1',
      counts: false,
    });
  });
});

describe('keeping the arrivals', () => {
  const arrival = (key: string, ms: number): Arrival => ({ ...server_event(key, ms), gymId: '4', counts: true });

  it('drops an arrival 11 minutes old and keeps the 40 newest', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
    publish_arrival(arrival('old', 11 * 60_000));
    expect(arrivals_store.get().list).toEqual([]);
    for (let k = 0; k < 45; k += 1) publish_arrival(arrival(`a${k}`, k * 1000));
    const keys = arrivals_store.get().list.map((a) => a.key);
    expect(keys).toHaveLength(40);
    expect(keys[0]).toBe('a0');
    expect(keys.at(-1)).toBe('a39');
  });

  it('shares arrivals between the pages of the PC through the channel', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
    const page_a = renderHook(() => use_arrivals('4'));
    const page_b = renderHook(() => use_arrivals('4'));
    const other_gym = renderHook(() => use_arrivals('5'));
    const other_window = new BroadcastChannel('tarvo-arrivals');
    const heard: unknown[] = [];
    other_window.onmessage = (event) => heard.push(event.data);
    try {
      act(() => publish_arrival(arrival('here', 0)));
      await waitFor(() => expect(heard).toEqual([expect.objectContaining({ key: 'here' })]));
      other_window.postMessage(arrival('there', 1000));
      await waitFor(() => expect(page_a.result.current.map((a) => a.key)).toEqual(['here', 'there']));
      expect(page_b.result.current.map((a) => a.key)).toEqual(['here', 'there']);
      expect(other_gym.result.current).toEqual([]);
    } finally {
      other_window.close();
    }
  });
});

describe('merging the server list with this PC', () => {
  const local = (ms: number, counts = true): Arrival => ({ ...server_event(`l:m1:${ago(ms)}`, ms), gymId: '4', counts, door: 'gate:g1' });

  it('merges the server copy of a desk check-in 4 s later into the arrival, once', () => {
    const aliases = new Map<string, string>();
    const arrival = local(4000);
    const before = merge_live(listed([server_event('c:1', 60_000, 'm2')]), [arrival], aliases);
    expect(before.today.total).toBe(2);
    expect(before.events.map((e) => e.key)).toEqual([arrival.key, 'c:1']);

    const after = merge_live(listed([server_event('c:2', 0), server_event('c:1', 60_000, 'm2')]), [arrival], aliases);
    expect(after.today.total).toBe(2);
    // The newest key is the arrival's still: the screen plays no second sound.
    expect(after.events.map((e) => e.key)).toEqual([arrival.key, 'c:1']);
    expect(after.events[0].door).toBe('gate:g1');

    // Once the arrival is gone from this PC the server's event keeps its key.
    const later = merge_live(listed([server_event('c:2', 0)]), [], aliases);
    expect(later.events.map((e) => e.key)).toEqual([arrival.key]);
  });

  it.each<[string, LiveEvent, number]>([
    ['12 s apart', server_event('c:3', 16_000), 2],
    ['another member', server_event('c:3', 4000, 'm2'), 2],
    ['another status', { ...server_event('c:3', 4000), status: 'denied' }, 2],
  ])('keeps both when the server event is %s', (_name, event, shown) => {
    const merged = merge_live(listed([event]), [local(4000)], new Map());
    expect(merged.events).toHaveLength(shown);
    expect(merged.today.total).toBe(2);
  });

  it('takes the closest of two candidates and does not count an arrival that does not count', () => {
    const aliases = new Map<string, string>();
    const merged = merge_live(listed([server_event('c:near', 3000), server_event('c:far', 9000)]), [local(4000, false), local(30_000, false)], aliases);
    expect(aliases).toEqual(new Map([['c:near', local(4000).key]]));
    expect(merged.events.map((e) => e.key)).toEqual([local(4000).key, 'c:far', local(30_000).key]);
    expect(merged.today.total).toBe(2);
  });
});

describe('the doors of a screen', () => {
  const gate = (id: string, kind: 'c3' | 'modbus', extra: Partial<Gate> = {}): Gate => ({
    id,
    name: id,
    driver: kind === 'c3' ? { kind: 'c3', host: '10.0.0.2', port: 4370, password: '', door: 1 } : { kind: 'modbus', host: '10.0.0.3', port: 502, unit: 1, coil: 0 },
    pulseMs: 1000,
    desk: false,
    fingerprint: 'none',
    ...extra,
  });
  const gates = [gate('hall', 'c3'), gate('turnstile', 'modbus', { desk: true, fingerprint: 'all' }), gate('pool', 'modbus', { fingerprint: 'T2' })];
  const event = (method: string, door: string | null, drop_in = false): LiveEvent => ({
    ...server_event('e', 0),
    method,
    door,
    drop_in: drop_in ? { id: 'd', name: null, type_name: 'Shower', photo: null } : null,
  });
  const hall_only: DoorFilter = { gates: ['hall'], terminals: [], others: false };
  const hall_and_others: DoorFilter = { gates: ['hall'], terminals: [], others: true };
  const terminal_t1: DoorFilter = { gates: [], terminals: ['T1'], others: false };
  const turnstile: DoorFilter = { gates: ['turnstile'], terminals: [], others: false };

  it.each<[string, LiveEvent, DoorFilter | null, boolean]>([
    ['every door shows everything', event('code', null), null, true],
    ['the C3 gate shows its card', event('nfc', 'gate:hall'), hall_only, true],
    ['the C3 gate hides another gate card', event('nfc', 'gate:pool'), hall_only, false],
    ['the C3 gate hides a desk code', event('code', null), hall_only, false],
    ['the C3 gate with others still hides a desk code the desk gate serves', event('code', null), hall_and_others, false],
    ['the chosen terminal shows its scan', event('biometric', 'terminal:T1'), terminal_t1, true],
    ['a terminal scan shows on the gate that opens for every terminal', event('biometric', 'terminal:T9'), turnstile, true],
    ['a terminal scan never shows on a card-reading gate', event('biometric', 'terminal:T9'), hall_only, false],
    ['a desk code shows on the desk gate', event('code', null), turnstile, true],
    ['a drop-in shows only with others', event('drop_in', null, true), hall_and_others, true],
    ['a drop-in hides without others', event('drop_in', null, true), turnstile, false],
    ['an app check-in shows with others', event('gym_qr', null), hall_and_others, true],
  ])('%s', (_name, shown, filter, expected) => {
    expect(shows_on_screen(shown, filter, gates)).toBe(expected);
  });

  it('shows a desk code with others when no gate opens for the desk', () => {
    const no_desk = gates.map((g) => ({ ...g, desk: false }));
    expect(gates_serving(event('code', null), no_desk)).toEqual([]);
    expect(shows_on_screen(event('code', null), hall_and_others, no_desk)).toBe(true);
    expect(shows_on_screen(event('code', null), hall_only, no_desk)).toBe(false);
  });
});
