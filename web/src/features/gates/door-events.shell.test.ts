import { toast } from 'sonner';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CheckinList, CheckinMember } from '@/features/checkin';
import type { Gate } from './gates';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});
const mocks = vi.hoisted(() => ({
  checkin_badge: vi.fn(),
  load_roster: vi.fn(),
  refresh_roster: vi.fn(),
  put_visit: vi.fn(),
  arrival_for_badge: vi.fn(async () => null),
  arrival_for_fingerprint: vi.fn(async () => null),
}));
vi.mock('@/features/live_screen', () => ({ arrival_for_badge: mocks.arrival_for_badge, arrival_for_fingerprint: mocks.arrival_for_fingerprint }));
vi.mock('sonner', () => ({ toast: { error: vi.fn(), warning: vi.fn() } }));
vi.mock('@/features/checkin', async (original) => ({
  ...(await original<typeof import('@/features/checkin')>()),
  checkin_badge: mocks.checkin_badge,
  roster_with_pending_members: async (_gymId: string, list: unknown) => list,
}));
vi.mock('@/lib/offline/roster', async (original) => ({
  ...(await original<typeof import('@/lib/offline/roster')>()),
  load_roster: mocks.load_roster,
  refresh_roster: mocks.refresh_roster,
}));
vi.mock('@/lib/offline/visits', () => ({ local_visits: async () => [], put_visit: mocks.put_visit }));

const { gate_list } = await import('./gates');
const { host_state_store } = await import('@/lib/gym-server');
const { online_state } = await import('@/lib/online');
const events = await import('./door-events');
const { c3_state, check_problems, make_chain, problem_state, relay_settings } = events;

const GYM = '4';
const NOW = Date.parse('2026-03-12T09:00:00Z'); // 10:00 in Algiers
const PANEL = '192.168.1.201:4370';

function member(overrides: Partial<CheckinMember> = {}): CheckinMember {
  return {
    id: 'm-1',
    member_number: 1,
    full_name: 'Amina Benali',
    phone: null,
    photo: null,
    status: 'active',
    card_code: null,
    checkin_code: null,
    device_pin: '17',
    badge_number: '333',
    pass_secret: null,
    medical_expires_on: null,
    license_expires_on: null,
    last_checkin_at: null,
    memberships: [
      {
        id: 'ms-1',
        plan_name: 'Monthly',
        group_name: null,
        start_date: '2026-03-01',
        end_date: '2026-03-31',
        sessions_total: 12,
        sessions_remaining: 5,
        allowed_days: null,
        time_slots: null,
        weekly_limit: null,
        visits_this_week: 0,
        group_schedule: null,
        section_ids: null,
        last_visit_at: null,
      },
    ],
    latest_membership: null,
    ...overrides,
  };
}

function list(members: CheckinMember[], overrides: Partial<CheckinList> = {}): CheckinList {
  return {
    generated_at: '2026-03-12T08:59:00Z',
    week_start: '2026-03-07',
    fetched_at: Date.now(),
    clock_offset: 0,
    gym: { timezone: 'Africa/Algiers', sections: [] },
    members,
    devices: [{ serial_number: 'CGXK2', direction: 'in', section_id: null }],
    ...overrides,
  };
}

const c3_gate = (overrides: Partial<Gate> = {}): Gate => ({
  id: 'c',
  name: 'Hall',
  driver: { kind: 'c3', host: ' 192.168.1.201 ', port: 4370, password: '', door: 1 },
  pulseMs: 1000,
  exitDoor: 2,
  desk: false,
  fingerprint: 'none',
  sectionId: 's1',
  ...overrides,
});

const box_gate = (id: string, host: string, extra: Record<string, unknown> = {}): Gate => ({
  id,
  name: `Box ${id}`,
  driver: { kind: 'web_box', host, port: 80, openPath: '/open', exitPath: '/close', ...extra },
  pulseMs: 1000,
  exitDoor: null,
  desk: false,
  fingerprint: 'none',
  sectionId: null,
});

const relay_gate: Gate = {
  id: 'r',
  name: 'Turnstile',
  driver: { kind: 'modbus', host: '10.0.0.50', port: 502, unit: 1, coil: 0 },
  pulseMs: 1000,
  exitDoor: null,
  desk: false,
  fingerprint: 'all',
  sectionId: null,
};

const c3_event = (card: string, overrides: Record<string, unknown> = {}) => ({
  card,
  pin: 0,
  door: 1,
  event: 20,
  inout: 0,
  verify: 4,
  at: Date.now(),
  time: '2026-03-12 10:00:00',
  ...overrides,
});

/** Lets the chains of the fired events run to their end. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 40));
const openings = () => shell.called('gate_open').map((args) => args.driver as Record<string, unknown>);

let relay_status: Record<string, unknown> = {};
let boot_calls: typeof shell.calls = [];

beforeAll(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  shell.on('c3_watch', () => []);
  shell.on('boxes_listen', ({ port }) => ({ running: port !== 0, port, error: null, addresses: ['192.168.1.10'], boxes: [] }));
  shell.on('relay_start', ({ port }) => ({ running: true, port, addresses: [], terminals: [], waiting: 0, server_reachable: true }));
  shell.on('relay_status', () => relay_status);
  shell.on('gate_open', () => null);
  relay_settings.set({ gymId: GYM, port: 8085 });
  await Promise.all([events.start_c3_watch(), events.start_box_listener(), events.start_fingerprint_relay()]);
  boot_calls = [...shell.calls];
});

afterAll(() => vi.useRealTimers());

beforeEach(() => {
  shell.calls.length = 0;
  mocks.checkin_badge.mockReset();
  mocks.checkin_badge.mockResolvedValue({ status: 'granted' });
  mocks.load_roster.mockReset();
  mocks.load_roster.mockResolvedValue(list([member()]));
  mocks.refresh_roster.mockReset();
  mocks.put_visit.mockReset();
  mocks.put_visit.mockResolvedValue(undefined);
  mocks.arrival_for_badge.mockClear();
  mocks.arrival_for_fingerprint.mockClear();
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.warning).mockClear();
  online_state.set({ online: true });
  relay_settings.set({ gymId: GYM, port: 8085 });
});

describe('the event chains', () => {
  it('keep the order of arrival and go on after a failing handler', async () => {
    const chain = make_chain();
    const seen: string[] = [];
    void chain(async () => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      seen.push('first');
    });
    void chain(() => {
      throw new Error('broken handler');
    });
    await chain(() => seen.push('third'));
    expect(seen).toEqual(['first', 'third']);
  });
});

describe('C3 panels', () => {
  it('watches each panel once, by its trimmed host, with the PC offset', async () => {
    gate_list.set(GYM, [c3_gate(), c3_gate({ id: 'c2', driver: { kind: 'c3', host: '192.168.1.201', port: 4370, password: 'x', door: 3 } })]);
    gate_list.set('9', [c3_gate({ id: 'blank', driver: { kind: 'c3', host: ' ', port: 4370, password: '', door: 1 } })]);
    await settle();
    expect(shell.called('c3_watch').at(-1)).toEqual({
      panels: [{ host: '192.168.1.201', port: 4370, password: 'x' }],
      utcOffsetMinutes: -new Date().getTimezoneOffset(),
    });
  });

  it('handles an event repeated in two polls once and ignores an old one or a non-swipe code', async () => {
    gate_list.set(GYM, [c3_gate()]);
    const payload = { panel: PANEL, events: [c3_event('111'), c3_event('222', { at: Date.now() - 180_000 }), c3_event('444', { event: 7 })] };
    shell.fire('c3-events', payload);
    shell.fire('c3-events', payload);
    await settle();
    expect(mocks.checkin_badge.mock.calls).toEqual([[GYM, '111', { kind: 'badge', gateId: 'c', sectionId: 's1' }]]);
    expect(c3_state.get().last).toMatchObject({ panel: PANEL, card: '111', door: 1, member: null });
  });

  it.each<[string, Partial<Gate>, Record<string, unknown>, 'in' | number | null]>([
    ['same door both ways, in/out 3', { exitDoor: 1 }, { door: 1, inout: 3 }, 1],
    ['same door both ways, in/out 0', { exitDoor: 1 }, { door: 1, inout: 0 }, 'in'],
    ['no exit door, in/out 3', { exitDoor: null }, { door: 1, inout: 3 }, 1],
    ['exit door of its own', { exitDoor: 2 }, { door: 2, inout: 0 }, 2],
    ['a door the gate does not use', { exitDoor: 2 }, { door: 4, inout: 0 }, null],
  ])('a known card at %s', async (_name, gate, event, expected) => {
    gate_list.set(GYM, [c3_gate(gate)]);
    shell.fire('c3-events', { panel: PANEL, events: [c3_event('333', { ...event, time: `way ${_name}` })] });
    await settle();
    expect(mocks.checkin_badge).toHaveBeenCalledTimes(expected === 'in' ? 1 : 0);
    expect(openings().map((d) => d.door)).toEqual(typeof expected === 'number' ? [expected] : []);
    if (expected !== null) expect(c3_state.get().last?.member).toBe('Amina Benali');
  });

  it('shows a card at the gate on the live screens at the time the panel saw it, with the gate as its door', async () => {
    gate_list.set(GYM, [c3_gate()]);
    mocks.checkin_badge.mockResolvedValue({ status: 'denied', member: null });
    const seen_at = Date.now() - 30_000;
    shell.fire('c3-events', { panel: PANEL, events: [c3_event('777', { time: 'live card', at: seen_at })] });
    await settle();
    expect(mocks.arrival_for_badge).toHaveBeenCalledWith(GYM, '777', seen_at, { status: 'denied', member: null }, null, 'c');
  });

  it('opens nothing for a card leaving that no member holds', async () => {
    gate_list.set(GYM, [c3_gate()]);
    shell.fire('c3-events', { panel: PANEL, events: [c3_event('999', { door: 2 })] });
    await settle();
    expect(openings()).toEqual([]);
    expect(mocks.checkin_badge).not.toHaveBeenCalled();
  });

  it('names the card when its check-in fails', async () => {
    gate_list.set(GYM, [c3_gate()]);
    mocks.checkin_badge.mockRejectedValue(new Error('Network Error'));
    shell.fire('c3-events', { panel: PANEL, events: [c3_event('555')] });
    await settle();
    expect(toast.error).toHaveBeenCalledWith('Card 555 could not be checked: Network Error');
  });

  it('warns about a card the panel let in by itself at most every 10 minutes', async () => {
    gate_list.set(GYM, [c3_gate()]);
    const self_opened = (card: string) => shell.fire('c3-events', { panel: PANEL, events: [c3_event(card, { event: 0 })] });
    self_opened('601');
    await settle();
    vi.setSystemTime(Date.now() + 5 * 60_000);
    self_opened('602');
    await settle();
    expect(toast.warning).toHaveBeenCalledTimes(1);
    expect(toast.warning).toHaveBeenCalledWith(expect.stringContaining('let a card in by itself'), { duration: 20_000 });
    expect(c3_state.get().selfOpened[PANEL]).toBe(Date.now());
    vi.setSystemTime(Date.now() + 6 * 60_000);
    self_opened('603');
    await settle();
    expect(toast.warning).toHaveBeenCalledTimes(2);
    expect(mocks.checkin_badge).not.toHaveBeenCalled();
  });
});

describe('gate boxes', () => {
  const swipe = (card: string, overrides: Record<string, unknown> = {}) => shell.fire('box-swipe', { ip: '10.0.0.5', script: 1, way: 'in', card, at: Date.now(), ...overrides });

  it('listens on the box port while some gym has a web box, and stops without one', async () => {
    gate_list.set(GYM, [box_gate('a', '10.0.0.5')]);
    await settle();
    expect(shell.called('boxes_listen').at(-1)).toEqual({ port: 8000 });
    await events.box_port.set(8090);
    expect(shell.called('boxes_listen').at(-1)).toEqual({ port: 8090 });
    gate_list.set(GYM, [c3_gate()]);
    await settle();
    expect(shell.called('boxes_listen').at(-1)).toEqual({ port: 0 });
  });

  it('drops a repeat within 2 s and takes one 2.5 s later; the card 70000 is no card', async () => {
    gate_list.set(GYM, [box_gate('a', '10.0.0.5')]);
    swipe('abc1', { at: NOW + 10_000 });
    swipe('abc1', { at: NOW + 11_500 });
    swipe('abc1', { at: NOW + 14_000 });
    swipe('abc1', { at: NOW + 14_000, way: 'out' });
    swipe('70000');
    await settle();
    expect(mocks.checkin_badge.mock.calls).toEqual([
      [GYM, 'abc1', { kind: 'badge', gateId: 'a', sectionId: null }],
      [GYM, 'abc1', { kind: 'badge', gateId: 'a', sectionId: null }],
    ]);
  });

  it('finds the gate by the box address, else by script number with 0 as 1', async () => {
    gate_list.set(GYM, [box_gate('by-host', '10.0.0.5', { script: 2 }), box_gate('zero', '10.0.0.6', { script: 0 }), box_gate('two', '10.0.0.7', { script: 2 })]);
    swipe('b1', { ip: '10.0.0.5', script: 1 });
    swipe('b2', { ip: '10.0.0.99', script: 1 });
    swipe('b3', { ip: '10.0.0.99', script: 2 });
    await settle();
    expect(mocks.checkin_badge.mock.calls.map(([, card, source]) => `${card}:${source.gateId}`)).toEqual(['b1:by-host', 'b2:zero', 'b3:by-host', 'b3:two']);
  });

  it('lets a known member out through the exit path and nobody else', async () => {
    gate_list.set(GYM, [box_gate('a', '10.0.0.5')]);
    swipe('999', { way: 'out' });
    swipe('333', { way: 'out' });
    await settle();
    expect(openings()).toEqual([expect.objectContaining({ openPath: '/close' })]);
    expect(events.box_state.get().last).toMatchObject({ gateId: 'a', card: '333', way: 'out', member: 'Amina Benali' });
    expect(mocks.checkin_badge).not.toHaveBeenCalled();
  });

  it.each<[string, string, string, string | null]>([
    ['"1\\n" opens the way in', 'in', '1\n', '/open'],
    ['"1" on the way out opens the exit path', 'out', ' 1 ', '/close'],
    ['"0" opens nothing', 'in', '0', null],
    ['"OK" opens nothing', 'in', 'OK', null],
  ])('a forwarded swipe answered %s', async (_name, way, answer, path) => {
    gate_list.set(GYM, [box_gate('f', '10.0.0.5', { forwardIn: ' http://other/in?card={card} ', forwardOut: 'http://other/out/{card}' })]);
    shell.on('boxes_get', () => answer);
    swipe(`fw${way}${answer.trim()}`, { way });
    await settle();
    expect(shell.called('boxes_get')).toEqual([{ url: way === 'in' ? `http://other/in?card=fw${way}${answer.trim()}` : `http://other/out/fw${way}${answer.trim()}` }]);
    expect(openings().map((d) => d.openPath)).toEqual(path ? [path] : []);
    expect(mocks.checkin_badge).not.toHaveBeenCalled();
    expect(events.box_state.get().last?.member).toBeNull();
  });

  it('shows a swipe at the time the box sent it, else when it reached the page, not when its turn came', async () => {
    gate_list.set(GYM, [box_gate('a', '10.0.0.5')]);
    let answer_first: (value: unknown) => void = () => undefined;
    mocks.checkin_badge.mockImplementationOnce(() => new Promise((resolve) => (answer_first = resolve)));
    const sent_at = Date.now() - 4_000;
    swipe('t1', { at: sent_at });
    const received = Date.now();
    swipe('t2', { at: undefined });
    // The first check-in takes 5 s; the second swipe waits its turn meanwhile.
    await settle();
    vi.setSystemTime(received + 5_000);
    answer_first({ status: 'granted' });
    await settle();
    const calls = mocks.arrival_for_badge.mock.calls as unknown as [string, string, number][];
    expect(calls.map(([, card, at]) => [card, at])).toEqual([
      ['t1', sent_at],
      ['t2', received],
    ]);
  });

  it('names the gate when the other program does not answer', async () => {
    gate_list.set(GYM, [box_gate('f', '10.0.0.5', { forwardIn: 'http://other/{card}' })]);
    shell.on('boxes_get', () => {
      throw '503: busy';
    });
    swipe('fail1');
    await settle();
    expect(toast.error).toHaveBeenCalledWith('Box f: the other program did not answer: 503: busy');
  });
});

describe('fingerprint terminals', () => {
  const local = (minutes_ago: number) => {
    // Algiers is UTC+1 all year.
    const at = new Date(Date.now() + 3_600_000 - Math.round(minutes_ago * 60_000)).toISOString();
    return `${at.slice(0, 10)} ${at.slice(11, 19)}`;
  };
  const scan = (lines: string[], serial = 'CGXK2') => shell.fire('fingerprint-scans', { serial_number: serial, lines });

  it('started the relay from its settings with the server as upstream', () => {
    expect(boot_calls.filter((call) => call.name === 'relay_start').map((call) => call.args)).toEqual([{ port: 8085, upstream: 'https://hub.tarvo.app' }]);
  });

  it('opens for a granted scan and skips old, repeated and malformed lines', async () => {
    gate_list.set(GYM, [relay_gate]);
    const time = local(1);
    scan([`17\t${time}\t1\t1`, `17\t${local(11)}\t1`, '17\t2026-03-12 09:59', `\t${local(2)}`]);
    scan([`17\t${time}\t0`]);
    await settle();
    expect(openings()).toEqual([relay_gate.driver]);
    expect(mocks.put_visit).not.toHaveBeenCalled();
  });

  it('lets a known member out at a way-out terminal without deciding', async () => {
    gate_list.set(GYM, [relay_gate]);
    const expired = member({ memberships: [] });
    mocks.load_roster.mockResolvedValue(list([expired], { devices: [{ serial_number: 'CGXK2', direction: 'out', section_id: null }] }));
    scan([`17\t${local(0.5)}`, `99\t${local(0.6)}`]);
    await settle();
    expect(openings()).toHaveLength(1);
  });

  it('offline, keeps a granted scan as a visit of this PC at the scan time', async () => {
    gate_list.set(GYM, [relay_gate]);
    online_state.set({ online: false });
    scan([`17\t${local(10.5)}`, `17\t${local(3)}`]);
    await settle();
    expect(mocks.put_visit).toHaveBeenCalledTimes(1);
    expect(mocks.put_visit).toHaveBeenCalledWith(
      expect.objectContaining({ gymId: GYM, memberId: 'm-1', membershipId: 'ms-1', at: new Date(Date.now() - 3 * 60_000).toISOString(), consumesSession: true }),
    );
    // Three minutes back: counted, but too old to open a door.
    expect(openings()).toEqual([]);
  });

  // Whole seconds back (the terminal writes no milliseconds); each case its
  // own, as the same PIN and time are handled once.
  it.each<[string, boolean, Partial<CheckinMember>, string, string | null, number]>([
    ['online, a granted member', true, {}, '17', 'granted', 41],
    ['online, a refused member', true, { memberships: [] }, '17', null, 42],
    ['online, a PIN nobody holds', true, {}, '88', null, 43],
    ['offline, a granted member', false, {}, '17', 'granted', 44],
    ['offline, a refused member', false, { memberships: [] }, '17', 'denied', 45],
    ['offline, a PIN nobody holds', false, {}, '88', 'unknown', 46],
  ])('on the live screens at the scan time: %s', async (_name, online, holder, pin, shown, seconds) => {
    gate_list.set(GYM, [relay_gate]);
    online_state.set({ online });
    mocks.load_roster.mockResolvedValue(list([member(holder)]));
    scan([`${pin}\t${local(seconds / 60)}`]);
    await settle();
    const calls = mocks.arrival_for_fingerprint.mock.calls as unknown as [string, string, number, { status: string } | null, string][];
    expect(calls.map(([, p, at, result, serial]) => [p, at, result?.status ?? 'unknown', serial])).toEqual(
      shown ? [[pin, Date.now() - seconds * 1000, shown, 'CGXK2']] : [],
    );
  });

  it('shows nothing for a member at a way-out terminal', async () => {
    gate_list.set(GYM, [relay_gate]);
    mocks.load_roster.mockResolvedValue(list([member()], { devices: [{ serial_number: 'CGXK2', direction: 'out', section_id: null }] }));
    for (const [online, seconds] of [[true, 51], [false, 52]] as const) {
      online_state.set({ online });
      scan([`17\t${local(seconds / 60)}`]);
      await settle();
    }
    expect(openings()).toHaveLength(2);
    expect(mocks.arrival_for_fingerprint).not.toHaveBeenCalled();
  });

  it('online with an old list and no door to open, leaves the scan to the server', async () => {
    mocks.load_roster.mockResolvedValue(list([member()], { fetched_at: Date.now() - 5 * 60_000 }));
    scan([`17\t${local(1.1)}`]);
    await settle();
    expect(mocks.refresh_roster).not.toHaveBeenCalled();
    expect(openings()).toEqual([]);
  });

  it('refreshes the list and decides again when a door could open for a refused member', async () => {
    gate_list.set(GYM, [relay_gate]);
    mocks.load_roster.mockResolvedValue(list([member({ memberships: [] })]));
    mocks.refresh_roster.mockResolvedValue(list([member()]));
    scan([`17\t${local(1.2)}`]);
    await settle();
    expect(mocks.refresh_roster).toHaveBeenCalledWith(GYM);
    expect(openings()).toEqual([relay_gate.driver]);
  });

  it('ignores scans when the relay is not set for a gym', async () => {
    gate_list.set(GYM, [relay_gate]);
    relay_settings.set(null);
    scan([`17\t${local(1.3)}`]);
    await settle();
    expect(openings()).toEqual([]);
  });
});

describe('the problem monitor', () => {
  const panel = (online: boolean) => [{ panel: PANEL, watching: true, online, serial: null, error: online ? null : 'no answer' }];

  it('reports a panel offline at two runs in a row only, and alerts once', async () => {
    gate_list.set(GYM, [c3_gate()]);
    relay_settings.set(null);
    shell.on('c3_status', () => panel(false));
    expect(await check_problems()).toEqual([]);
    shell.on('c3_status', () => panel(true));
    expect(await check_problems()).toEqual([]);
    shell.on('c3_status', () => panel(false));
    expect(await check_problems()).toEqual([]);
    expect(await check_problems()).toEqual([`panel:${PANEL}`]);
    expect(problem_state.get().problems).toEqual([`panel:${PANEL}`]);
    expect(toast.warning).toHaveBeenCalledTimes(1);
    const [title, options] = vi.mocked(toast.warning).mock.calls[0] as unknown as [string, { duration: number; description: string; action: { label: string; onClick: () => void } }];
    expect(title).toBe('Something stopped working');
    expect(options).toMatchObject({ duration: 30_000, action: { label: 'Troubleshoot' } });
    const opened = vi.fn();
    window.addEventListener('tarvo-open-troubleshoot', opened);
    options.action.onClick();
    window.removeEventListener('tarvo-open-troubleshoot', opened);
    expect(opened).toHaveBeenCalledTimes(1);
  });

  it('reports the relay and a changed PC address, and the server of a serving PC', async () => {
    shell.on('c3_status', () => {
      throw 'no panels';
    });
    relay_status = { running: false, port: null, addresses: [], terminals: [], waiting: 0, server_reachable: true };
    expect(await check_problems()).toEqual(['relay']);

    const terminal = { serial_number: 'CGXK2', ip: '192.168.1.60', last_seen: Date.now() - 60_000 };
    relay_status = { running: true, port: 8085, addresses: ['192.168.1.10'], terminals: [terminal], waiting: 0, server_reachable: true };
    expect(await check_problems()).toEqual([]);
    expect(JSON.parse(localStorage.getItem('tarvo.diag.relayAddresses') ?? '[]')).toEqual(['192.168.1.10']);

    vi.setSystemTime(Date.now() + 11 * 60_000);
    relay_status = { ...relay_status, addresses: ['192.168.1.23'] };
    expect(await check_problems()).toEqual(['pc-address']);
    relay_status = { ...relay_status, addresses: ['192.168.1.23', '192.168.1.10'] };
    expect(await check_problems()).toEqual([]);

    localStorage.setItem('tarvo.gymPcServer', JSON.stringify({ on: true }));
    host_state_store.set({ status: { ...host_state_store.get().status, phase: 'error' } });
    expect(await check_problems()).toEqual(['server']);
  });

  it('runs 45 s after start, then every minute', async () => {
    vi.useFakeTimers();
    shell.on('c3_status', () => []);
    events.start_problem_monitor();
    await vi.advanceTimersByTimeAsync(44_000);
    expect(shell.called('c3_status')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(shell.called('c3_status')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shell.called('c3_status')).toHaveLength(2);
  });
});
