import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decide_for_pin, keep_terminal_visit } from '@/features/checkin';
import type { CheckinList, CheckinMember } from '@/lib/checkin';
import { gate_list, relay_settings } from '@/lib/gates';
import { wipe_offline_store } from '@/lib/offline/db';
import { local_visits } from '@/lib/offline/visits';
import { online_state } from '@/lib/online';
import { door_under_test, GYM, list, member, NOW, relay_gate } from './door.test-kit';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const { create_fingerprint_source } = await import('./fingerprint-source');

const openings = () => shell.called('gate_open').map((args) => args.driver as Record<string, unknown>);
/** A terminal's wall clock `minutes_ago` back (Algiers is UTC+1 all year). */
const local = (minutes_ago: number) => {
  const at = new Date(Date.now() + 3_600_000 - Math.round(minutes_ago * 60_000)).toISOString();
  return `${at.slice(0, 10)} ${at.slice(11, 19)}`;
};

let stop = () => undefined as void;

/** A fresh relay source over a fresh flow, the check-in decisions this PC's own. */
async function start(the_list: CheckinList = list([member()]), gates = [relay_gate]) {
  gate_list.set(GYM, gates);
  const door = door_under_test(the_list);
  const refresh_list = vi.fn(async (): Promise<CheckinList | null> => null);
  const source = create_fingerprint_source({ flow: door.flow, refresh_list, decide_for_pin, keep_visit: keep_terminal_visit });
  await source.start();
  stop = source.stop;
  const scan = async (lines: string[], serial = 'CGXK2') => {
    shell.fire('fingerprint-scans', { serial_number: serial, lines });
    await source.idle();
  };
  /** What the live screens were shown: PIN, time, status ("unknown" without a result), terminal. */
  const shown = () =>
    (door.deps.publish_arrival.mock.calls as unknown as [string, { pin: string; at: number; result: { status: string } | null; serial: string }][]).map(([, a]) => [
      a.pin,
      a.at,
      a.result?.status ?? 'unknown',
      a.serial,
    ]);
  return { ...door, refresh_list, source, scan, shown };
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  await wipe_offline_store();
  shell.calls.length = 0;
  shell.on('relay_start', ({ port }) => ({ running: true, port, addresses: [], terminals: [], waiting: 0, server_reachable: true }));
  shell.on('gate_open', () => null);
  online_state.set({ online: true });
  relay_settings.set({ gymId: GYM, port: 8085 });
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('fingerprint terminals', () => {
  it('starts the relay from its settings with the server as upstream, and not without settings', async () => {
    await start();
    expect(shell.called('relay_start')).toEqual([{ port: 8085, upstream: 'https://hub.tarvo.app' }]);
    stop();
    shell.calls.length = 0;
    relay_settings.set(null);
    await start();
    expect(shell.called('relay_start')).toEqual([]);
  });

  it('opens for a granted scan and skips old, repeated and malformed lines', async () => {
    const { scan } = await start();
    const time = local(1);
    await scan([`17\t${time}\t1\t1`, `17\t${local(11)}\t1`, '17\t2026-03-12 09:59', `\t${local(2)}`]);
    await scan([`17\t${time}\t0`]);
    expect(openings()).toEqual([relay_gate.driver]);
    expect(await local_visits(GYM)).toEqual([]);
  });

  it('lets a known member out at a way-out terminal without deciding', async () => {
    const expired = member({ memberships: [] });
    const { scan } = await start(list([expired], { devices: [{ serial_number: 'CGXK2', direction: 'out', section_id: null }] }));
    await scan([`17\t${local(0.5)}`, `99\t${local(0.6)}`]);
    expect(openings()).toHaveLength(1);
  });

  it('offline, keeps a granted scan as a visit of this PC at the scan time', async () => {
    online_state.set({ online: false });
    const { scan } = await start();
    await scan([`17\t${local(10.5)}`, `17\t${local(3)}`]);
    expect(await local_visits(GYM)).toEqual([
      expect.objectContaining({ gymId: GYM, memberId: 'm-1', membershipId: 'ms-1', at: new Date(Date.now() - 3 * 60_000).toISOString(), consumesSession: true }),
    ]);
    // Three minutes back: counted, but too old to open a door.
    expect(openings()).toEqual([]);
  });

  it.each<[string, boolean, Partial<CheckinMember>, string, string | null]>([
    ['online, a granted member', true, {}, '17', 'granted'],
    ['online, a refused member', true, { memberships: [] }, '17', null],
    ['online, a PIN nobody holds', true, {}, '88', null],
    ['offline, a granted member', false, {}, '17', 'granted'],
    ['offline, a refused member', false, { memberships: [] }, '17', 'denied'],
    ['offline, a PIN nobody holds', false, {}, '88', 'unknown'],
  ])('on the live screens at the scan time: %s', async (_name, online, holder, pin, status) => {
    online_state.set({ online });
    const { scan, shown } = await start(list([member(holder)]));
    // Whole seconds back: the terminal writes no milliseconds.
    await scan([`${pin}\t${local(41 / 60)}`]);
    expect(shown()).toEqual(status ? [[pin, Date.now() - 41_000, status, 'CGXK2']] : []);
  });

  it.each([true, false])('shows nothing for a member at a way-out terminal (online: %s)', async (online) => {
    online_state.set({ online });
    const { scan, shown } = await start(list([member()], { devices: [{ serial_number: 'CGXK2', direction: 'out', section_id: null }] }));
    await scan([`17\t${local(0.5)}`]);
    expect(openings()).toHaveLength(1);
    expect(shown()).toEqual([]);
  });

  it('online with an old list and no door to open, leaves the scan to the server', async () => {
    const { refresh_list, scan } = await start(list([member()], { fetched_at: Date.now() - 5 * 60_000 }), []);
    await scan([`17\t${local(1.1)}`]);
    expect(refresh_list).not.toHaveBeenCalled();
    expect(openings()).toEqual([]);
  });

  it('refreshes the list and decides again when a door could open for a refused member', async () => {
    const { refresh_list, scan } = await start(list([member({ memberships: [] })]));
    refresh_list.mockResolvedValue(list([member()]));
    await scan([`17\t${local(1.2)}`]);
    expect(refresh_list).toHaveBeenCalledWith(GYM);
    expect(openings()).toEqual([relay_gate.driver]);
  });

  it('ignores scans when the relay is not set for a gym', async () => {
    const { deps, scan } = await start();
    relay_settings.set(null);
    await scan([`17\t${local(1.3)}`]);
    expect(openings()).toEqual([]);
    expect(deps.read_list).not.toHaveBeenCalled();
  });

  it('reads the check-in list once for a whole upload', async () => {
    const { deps, scan } = await start();
    await scan([`17\t${local(1)}`, `17\t${local(0.9)}`, `88\t${local(0.8)}`]);
    expect(deps.read_list).toHaveBeenCalledTimes(1);
  });
});
