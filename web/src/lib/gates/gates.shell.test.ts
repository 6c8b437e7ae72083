import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Gate } from '@/lib/gates';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});
vi.mock('sonner', () => ({ toast: { error: vi.fn(), warning: vi.fn() } }));

const { drop_in_gate, exit_opening, gate_list, open_drop_in_gates, open_gate, open_gates_for } = await import('./gates');

function gate(id: string, overrides: Partial<Gate> = {}): Gate {
  return {
    id,
    name: `Gate ${id}`,
    driver: { kind: 'modbus', host: '192.168.1.50', port: 502, unit: 1, coil: 0 },
    pulseMs: 1000,
    exitDoor: null,
    desk: false,
    fingerprint: 'none',
    sectionId: null,
    ...overrides,
  };
}

/** Opens every gate but those named in `failing`, which reject with a native text. */
function answer_openings(failing: Record<string, string> = {}) {
  shell.on('gate_open', ({ driver }) => {
    const host = (driver as { host?: string }).host ?? '';
    if (failing[host]) throw failing[host];
    return null;
  });
}

beforeEach(() => {
  shell.calls.length = 0;
  vi.mocked(toast.error).mockClear();
});

describe('the gate list', () => {
  it('keeps each gym apart, drops an emptied gym and tells subscribers', () => {
    const heard = vi.fn();
    const stop = gate_list.subscribe(heard);
    gate_list.set('4', [gate('a')]);
    gate_list.set('9', [gate('b')]);
    expect(Object.keys(gate_list.all())).toEqual(['4', '9']);
    gate_list.set('4', []);
    expect(JSON.parse(localStorage.getItem('tarvo.gates') ?? '{}')).toEqual({ 9: [gate('b')] });
    expect(heard).toHaveBeenCalledTimes(3);
    stop();
  });

  it('reads unreadable storage as no gates', () => {
    localStorage.setItem('tarvo.gates', '{not json');
    expect(gate_list.get('4')).toEqual([]);
    localStorage.setItem('tarvo.gates', JSON.stringify({ 4: 'nope', 5: [{ id: 'x' }, gate('ok')] }));
    expect(gate_list.all()).toEqual({ 5: [gate('ok')] });
  });

  it('follows another window writing the gates or the drop-in flags', () => {
    const heard = vi.fn();
    const stop = gate_list.subscribe(heard);
    window.dispatchEvent(new StorageEvent('storage', { key: 'tarvo.dropInGate' }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'tarvo.gates' }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'tarvo.theme' }));
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
  });
});

describe('opening', () => {
  it('sends the driver and pulse and fails with the native text', async () => {
    answer_openings({ '10.0.0.9': 'relay refused (Modbus exception 2)' });
    await open_gate(gate('a', { pulseMs: 2350 }));
    expect(shell.called('gate_open')).toEqual([{ driver: gate('a').driver, pulseMs: 2350 }]);
    const broken = gate('b', { driver: { kind: 'modbus', host: '10.0.0.9', port: 502, unit: 1, coil: 0 } });
    await expect(open_gate(broken)).rejects.toBe('relay refused (Modbus exception 2)');
  });

  it.each<[string, Gate, Gate['driver'] | null]>([
    [
      'web box with an exit path',
      gate('w', { driver: { kind: 'web_box', host: 'box', port: 80, openPath: '/open', exitPath: ' /close ' } }),
      { kind: 'web_box', host: 'box', port: 80, openPath: '/close', exitPath: ' /close ' },
    ],
    ['web box with a blank exit path', gate('w', { driver: { kind: 'web_box', host: 'box', port: 80, openPath: '/open', exitPath: '  ' } }), null],
    [
      'C3 gate with another exit door',
      gate('c', { exitDoor: 2, driver: { kind: 'c3', host: 'p', port: 4370, password: '', door: 1 } }),
      { kind: 'c3', host: 'p', port: 4370, password: '', door: 2 },
    ],
    ['C3 gate whose exit door is its door', gate('c', { exitDoor: 1, driver: { kind: 'c3', host: 'p', port: 4370, password: '', door: 1 } }), null],
    ['C3 gate without exit door', gate('c', { driver: { kind: 'c3', host: 'p', port: 4370, password: '', door: 1 } }), null],
    ['relay', gate('r'), null],
  ])('the way out of a %s', (_name, input, driver) => {
    const exit = exit_opening({ ...input, pulseMs: 1500 });
    expect(exit ? { driver: exit.driver, pulseMs: exit.pulseMs } : null).toEqual(driver ? { driver, pulseMs: 1500 } : null);
  });

  it.each<[string, Parameters<typeof open_gates_for>[1], string[]]>([
    ['the desk', { kind: 'desk' }, ['desk-1', 'desk-2']],
    ['a gate swipe', { kind: 'badge', gateId: 'card' }, ['card']],
    ['a terminal named by a gate', { kind: 'fingerprint', serial: 'cgxk2' }, ['fp-all', 'fp-one']],
    ['another terminal', { kind: 'fingerprint', serial: 'OTHER' }, ['fp-all']],
  ])('opens the gates serving %s', async (_name, source, opened) => {
    answer_openings();
    const host = (id: string) => ({ driver: { kind: 'modbus', host: id, port: 502, unit: 1, coil: 0 } as const });
    gate_list.set('4', [
      gate('desk-1', { ...host('desk-1'), desk: true }),
      gate('card', { ...host('card') }),
      gate('fp-all', { ...host('fp-all'), fingerprint: 'all' }),
      gate('fp-one', { ...host('fp-one'), fingerprint: 'CGXK2' }),
      gate('desk-2', { ...host('desk-2'), desk: true }),
    ]);
    gate_list.set('9', [gate('elsewhere', { ...host('elsewhere'), desk: true, fingerprint: 'all' })]);
    await open_gates_for('4', source);
    expect(shell.called('gate_open').map((args) => (args.driver as { host: string }).host)).toEqual(opened);
  });

  it('opens all at once and names each gate that failed', async () => {
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    shell.on('gate_open', async ({ driver }) => {
      const host = (driver as { host: string }).host;
      if (host === 'slow') await held;
      if (host === 'bad') throw 'bad: connection refused';
      return null;
    });
    gate_list.set(
      '4',
      ['slow', 'bad', 'fine'].map((id) => gate(id, { name: `Door ${id}`, desk: true, driver: { kind: 'modbus', host: id, port: 502, unit: 1, coil: 0 } })),
    );
    const done = open_gates_for('4', { kind: 'desk' });
    await vi.waitFor(() => expect(shell.called('gate_open')).toHaveLength(3));
    release();
    await done;
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.error).toHaveBeenCalledWith('Door bad did not open: bad: connection refused');
  });

  it('opens the desk gates for a drop-in only when the gym asks for it', async () => {
    answer_openings();
    gate_list.set('4', [gate('d', { desk: true })]);
    await open_drop_in_gates('4');
    expect(shell.called('gate_open')).toHaveLength(0);
    drop_in_gate.set('4', true);
    expect(drop_in_gate.get('4')).toBe(true);
    await open_drop_in_gates('4');
    expect(shell.called('gate_open')).toHaveLength(1);
    drop_in_gate.set('4', false);
    expect(localStorage.getItem('tarvo.dropInGate')).toBeNull();
  });
});
