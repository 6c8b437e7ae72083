import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gate_list, new_c3_state, type Gate } from '@/lib/gates';
import { c3_gate, door_under_test, GYM, NOW, PANEL } from './door.test-kit';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});
vi.mock('sonner', () => ({ toast: { error: vi.fn(), warning: vi.fn() } }));

const { create_c3_source } = await import('./c3-source');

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

const openings = () => shell.called('gate_open').map((args) => args.driver as Record<string, unknown>);

/** A fresh C3 source over a fresh flow, started as the boot starts it. */
async function start(gates: Gate[] = [c3_gate()]) {
  gate_list.set(GYM, gates);
  const door = door_under_test();
  const state = new_c3_state();
  const source = create_c3_source({ flow: door.flow, state });
  await source.start();
  stop = source.stop;
  const fire = async (...events: Record<string, unknown>[]) => {
    shell.fire('c3-events', { panel: PANEL, events });
    await source.idle();
  };
  return { ...door, state, source, fire };
}

let stop = () => undefined as void;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(NOW);
  shell.calls.length = 0;
  shell.on('c3_watch', () => []);
  shell.on('gate_open', () => null);
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.warning).mockClear();
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('the C3 watch', () => {
  it('watches each panel once, by its trimmed host, with the PC offset, and again when the gates change', async () => {
    await start([c3_gate(), c3_gate({ id: 'c2', driver: { kind: 'c3', host: '192.168.1.201', port: 4370, password: 'x', door: 3 } })]);
    expect(shell.called('c3_watch')).toHaveLength(1);
    gate_list.set('9', [c3_gate({ id: 'blank', driver: { kind: 'c3', host: ' ', port: 4370, password: '', door: 1 } })]);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.called('c3_watch').at(-1)).toEqual({
      panels: [{ host: '192.168.1.201', port: 4370, password: 'x' }],
      utcOffsetMinutes: -new Date().getTimezoneOffset(),
    });
  });

  it('asks again every hour and stops asking once stopped', async () => {
    const { source } = await start();
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(shell.called('c3_watch')).toHaveLength(2);
    source.stop();
    await vi.advanceTimersByTimeAsync(2 * 60 * 60_000);
    expect(shell.called('c3_watch')).toHaveLength(2);
  });

  it('keeps the statuses the panels report', async () => {
    const { state } = await start();
    const status = { panel: PANEL, watching: true, online: false, serial: null, error: 'no answer' };
    shell.fire('c3-status', status);
    expect(state.get().statuses).toEqual({ [PANEL]: status });
  });
});

describe('C3 panel events', () => {
  it('handles an event repeated in two polls once and ignores an old one or a non-swipe code', async () => {
    const { deps, state, fire } = await start();
    const events = [c3_event('111'), c3_event('222', { at: Date.now() - 180_000 }), c3_event('444', { event: 7 })];
    await fire(...events);
    await fire(...events);
    expect(deps.decide.mock.calls).toEqual([[GYM, { kind: 'badge', payload: '111', sectionId: 's1', door: 'gate:c' }, { list: expect.anything() }]]);
    expect(state.get().last).toMatchObject({ panel: PANEL, card: '111', door: 1, member: null });
  });

  it('reads the check-in list once for a swipe and decides on that list', async () => {
    const { deps, fire } = await start();
    await fire(c3_event('333'));
    expect(deps.read_list).toHaveBeenCalledTimes(1);
    expect(deps.decide.mock.calls[0]?.[2]).toEqual({ list: await deps.read_list.mock.results[0]?.value });
  });

  it.each<[string, Partial<Gate>, Record<string, unknown>, 'in' | number | null]>([
    ['same door both ways, in/out 3', { exitDoor: 1 }, { door: 1, inout: 3 }, 1],
    ['same door both ways, in/out 0', { exitDoor: 1 }, { door: 1, inout: 0 }, 'in'],
    ['no exit door, in/out 3', { exitDoor: null }, { door: 1, inout: 3 }, 1],
    ['exit door of its own', { exitDoor: 2 }, { door: 2, inout: 0 }, 2],
    ['a door the gate does not use', { exitDoor: 2 }, { door: 4, inout: 0 }, null],
  ])('a known card at %s', async (_name, gate, event, expected) => {
    const { deps, state, fire } = await start([c3_gate(gate)]);
    await fire(c3_event('333', event));
    expect(deps.decide).toHaveBeenCalledTimes(expected === 'in' ? 1 : 0);
    // A granted way in opens the gate's own door; the way out its exit door.
    const doors = expected === 'in' ? [1] : typeof expected === 'number' ? [expected] : [];
    await vi.advanceTimersByTimeAsync(0);
    expect(openings().map((d) => d.door)).toEqual(doors);
    if (expected !== null) expect(state.get().last?.member).toBe('Amina Benali');
  });

  it('shows a card at the gate on the live screens at the time the panel saw it, with the gate as its door', async () => {
    const { deps, fire } = await start();
    deps.decide.mockResolvedValue({ status: 'denied', member: null } as never);
    const seen_at = Date.now() - 30_000;
    await fire(c3_event('777', { at: seen_at }));
    expect(deps.publish_arrival).toHaveBeenCalledWith(GYM, { kind: 'gate', gateId: 'c', card: '777', at: seen_at, result: { status: 'denied', member: null } });
    expect(openings()).toEqual([]);
  });

  it('opens nothing for a card leaving that no member holds', async () => {
    const { deps, fire } = await start();
    await fire(c3_event('999', { door: 2 }));
    expect(openings()).toEqual([]);
    expect(deps.decide).not.toHaveBeenCalled();
  });

  it('names the card when its check-in fails', async () => {
    const { deps, fire } = await start();
    deps.decide.mockRejectedValue(new Error('Network Error'));
    await fire(c3_event('555'));
    expect(toast.error).toHaveBeenCalledWith('Card 555 could not be checked: Network Error');
  });

  it('warns about a card the panel let in by itself at most every 10 minutes', async () => {
    const { deps, state, fire } = await start();
    const self_opened = (card: string) => fire(c3_event(card, { event: 0 }));
    await self_opened('601');
    vi.setSystemTime(Date.now() + 5 * 60_000);
    await self_opened('602');
    expect(toast.warning).toHaveBeenCalledTimes(1);
    expect(toast.warning).toHaveBeenCalledWith(expect.stringContaining('let a card in by itself'), { duration: 20_000 });
    expect(state.get().selfOpened[PANEL]).toBe(Date.now());
    vi.setSystemTime(Date.now() + 6 * 60_000);
    await self_opened('603');
    expect(toast.warning).toHaveBeenCalledTimes(2);
    expect(deps.decide).not.toHaveBeenCalled();
  });

  it('handles the events of one poll after those of the poll before, even when a decision is slow', async () => {
    const { deps, source } = await start();
    let answer_first: (value: never) => void = () => undefined;
    deps.decide.mockImplementationOnce(() => new Promise((resolve) => (answer_first = resolve)));
    shell.fire('c3-events', { panel: PANEL, events: [c3_event('333', { time: 'first' })] });
    shell.fire('c3-events', { panel: PANEL, events: [c3_event('333', { time: 'second' })] });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(deps.decide).toHaveBeenCalledTimes(1);
    answer_first({ status: 'granted' } as never);
    await source.idle();
    expect(deps.decide).toHaveBeenCalledTimes(2);
  });
});
