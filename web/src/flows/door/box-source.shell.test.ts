import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { box_port, gate_list, new_box_state, type Gate } from '@/lib/gates';
import { box_gate, c3_gate, door_under_test, GYM, NOW } from './door.test-kit';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});
vi.mock('sonner', () => ({ toast: { error: vi.fn(), warning: vi.fn() } }));

const { create_box_source } = await import('./box-source');

const openings = () => shell.called('gate_open').map((args) => args.driver as Record<string, unknown>);
let stop = () => undefined as void;

/** A fresh box source over a fresh flow, started as the boot starts it. */
async function start(gates: Gate[] = [box_gate('a', '10.0.0.5')]) {
  gate_list.set(GYM, gates);
  const door = door_under_test();
  const state = new_box_state();
  const source = create_box_source({ flow: door.flow, state });
  await source.start();
  stop = source.stop;
  const swipe = (card: string, overrides: Record<string, unknown> = {}) =>
    shell.fire('box-swipe', { ip: '10.0.0.5', script: 1, way: 'in', card, at: Date.now(), ...overrides });
  const cards = () => door.deps.decide.mock.calls.map(([, request]) => (request as { payload: string }).payload);
  return { ...door, state, source, swipe, cards };
}

let listening = true;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(NOW);
  shell.calls.length = 0;
  listening = true;
  shell.on('boxes_listen', ({ port }) => ({ running: listening && port !== 0, port, error: null, addresses: ['192.168.1.10'], boxes: [] }));
  shell.on('gate_open', () => null);
  vi.mocked(toast.error).mockClear();
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('the box listener', () => {
  it('listens on the box port while some gym has a web box, and stops without one', async () => {
    const { state } = await start();
    expect(shell.called('boxes_listen').at(-1)).toEqual({ port: 8000 });
    expect(state.get().status).toMatchObject({ running: true, port: 8000 });
    await box_port.set(8090);
    expect(shell.called('boxes_listen').at(-1)).toEqual({ port: 8090 });
    gate_list.set(GYM, [c3_gate()]);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.called('boxes_listen').at(-1)).toEqual({ port: 0 });
  });

  it('tries again every minute while it is down', async () => {
    listening = false;
    await start();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shell.called('boxes_listen')).toHaveLength(2);
    listening = true;
    await vi.advanceTimersByTimeAsync(60_000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shell.called('boxes_listen')).toHaveLength(3);
  });
});

describe('box swipes', () => {
  it('drops a repeat within 2 s and takes one 2.5 s later; the card 70000 is no card', async () => {
    const { source, swipe, cards } = await start();
    swipe('abc1', { at: NOW + 10_000 });
    swipe('abc1', { at: NOW + 11_500 });
    swipe('abc1', { at: NOW + 14_000 });
    swipe('abc1', { at: NOW + 14_000, way: 'out' });
    swipe('70000');
    await source.idle();
    expect(cards()).toEqual(['abc1', 'abc1']);
  });

  it('finds the gate by the box address, else by script number with 0 as 1', async () => {
    const { deps, source, swipe } = await start([
      box_gate('by-host', '10.0.0.5', { script: 2 }),
      box_gate('zero', '10.0.0.6', { script: 0 }),
      box_gate('two', '10.0.0.7', { script: 2 }),
    ]);
    swipe('b1', { ip: '10.0.0.5', script: 1 });
    swipe('b2', { ip: '10.0.0.99', script: 1 });
    swipe('b3', { ip: '10.0.0.99', script: 2 });
    await source.idle();
    expect(deps.decide.mock.calls.map(([, request]) => `${(request as { payload: string }).payload}:${(request as { door: string | null }).door}`)).toEqual([
      'b1:gate:by-host',
      'b2:gate:zero',
      'b3:gate:by-host',
      'b3:gate:two',
    ]);
  });

  it('opens the box gate for a granted card on the way in', async () => {
    const { source, swipe } = await start();
    swipe('333');
    await source.idle();
    await vi.advanceTimersByTimeAsync(0);
    expect(openings()).toEqual([expect.objectContaining({ openPath: '/open' })]);
  });

  it('lets a known member out through the exit path and nobody else', async () => {
    const { deps, state, source, swipe } = await start();
    swipe('999', { way: 'out' });
    swipe('333', { way: 'out' });
    await source.idle();
    expect(openings()).toEqual([expect.objectContaining({ openPath: '/close' })]);
    expect(state.get().last).toMatchObject({ gateId: 'a', card: '333', way: 'out', member: 'Amina Benali' });
    expect(deps.decide).not.toHaveBeenCalled();
  });

  it.each<[string, string, string, string | null]>([
    ['"1\\n" opens the way in', 'in', '1\n', '/open'],
    ['"1" on the way out opens the exit path', 'out', ' 1 ', '/close'],
    ['"0" opens nothing', 'in', '0', null],
    ['"OK" opens nothing', 'in', 'OK', null],
  ])('a forwarded swipe answered %s', async (_name, way, answer, path) => {
    const { deps, state, source, swipe } = await start([
      box_gate('f', '10.0.0.5', { forwardIn: ' http://other/in?card={card} ', forwardOut: 'http://other/out/{card}' }),
    ]);
    shell.on('boxes_get', () => answer);
    swipe('fw 1', { way });
    await source.idle();
    expect(shell.called('boxes_get')).toEqual([{ url: way === 'in' ? 'http://other/in?card=fw%201' : 'http://other/out/fw%201' }]);
    expect(openings().map((d) => d.openPath)).toEqual(path ? [path] : []);
    expect(deps.decide).not.toHaveBeenCalled();
    expect(state.get().last?.member).toBeNull();
  });

  it('shows a swipe at the time the box sent it, else when it reached the page, not when its turn came', async () => {
    const { deps, source, swipe } = await start();
    let answer_first: (value: never) => void = () => undefined;
    deps.decide.mockImplementationOnce(() => new Promise((resolve) => (answer_first = resolve)));
    const sent_at = Date.now() - 4_000;
    swipe('t1', { at: sent_at });
    const received = Date.now();
    swipe('t2', { at: undefined });
    // The first check-in takes 5 s; the second swipe waits its turn meanwhile.
    await vi.advanceTimersByTimeAsync(5_000);
    answer_first({ status: 'granted' } as never);
    await source.idle();
    const shown = deps.publish_arrival.mock.calls as unknown as [string, { card: string; at: number }][];
    expect(shown.map(([, arrival]) => [arrival.card, arrival.at])).toEqual([
      ['t1', sent_at],
      ['t2', received],
    ]);
  });

  it('names the gate when the other program does not answer', async () => {
    const { source, swipe } = await start([box_gate('f', '10.0.0.5', { forwardIn: 'http://other/{card}' })]);
    shell.on('boxes_get', () => {
      throw '503: busy';
    });
    swipe('fail1');
    await source.idle();
    expect(toast.error).toHaveBeenCalledWith('Box f: the other program did not answer: 503: busy');
  });
});
