import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settled_radius, typed_radius } from './radius';
import { create_settings_saver, RADIUS_WAIT_MS } from './saver';
import type { AttendanceSettings, SettingsPatch } from './types';

const BASE: AttendanceSettings = {
  self_checkin_mode: 'geofence',
  has_location: true,
  geofence_radius_m: 150,
  allow_member_qr: true,
  allow_card: true,
  allow_checkin_code: true,
  allow_face_checkin: true,
};

/**
 * A gym server that answers each PUT only when told to (`answer(i)` or
 * `refuse(i)`), keeping the merged settings like the real one.
 */
function slow_server() {
  let held: SettingsPatch = { ...BASE };
  const sent: SettingsPatch[] = [];
  const replies: { ok(): void; fail(error: unknown): void }[] = [];
  const send = vi.fn(
    (patch: SettingsPatch) =>
      new Promise<AttendanceSettings>((resolve, reject) => {
        sent.push(patch);
        replies.push({
          ok: () => {
            held = { ...held, ...patch };
            resolve(held as AttendanceSettings);
          },
          fail: reject,
        });
      }),
  );
  return {
    send,
    sent,
    held: () => held,
    answer: async (i: number) => {
      replies[i].ok();
      await vi.advanceTimersByTimeAsync(0);
    },
    refuse: async (i: number, error: unknown) => {
      replies[i].fail(error);
      await vi.advanceTimersByTimeAsync(0);
    },
  };
}

function saver_on(server: ReturnType<typeof slow_server>) {
  const hooks = { send: server.send, saved: vi.fn(), failed: vi.fn(), state: vi.fn() };
  const saver = create_settings_saver(hooks);
  saver.open();
  return { saver, hooks };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => vi.useRealTimers());

describe('the settings saving queue', () => {
  it('sends a second flip of a switch only after the first PUT ended, so the server ends as the screen', async () => {
    const server = slow_server();
    const { saver } = saver_on(server);

    saver.change({ allow_card: false });
    saver.change({ allow_card: true });
    saver.change({ allow_member_qr: false });
    expect(server.sent).toEqual([{ allow_card: false }]);

    await server.answer(0);
    expect(server.sent).toEqual([{ allow_card: false }, { allow_card: true, allow_member_qr: false }]);
    await server.answer(1);
    expect(server.held()).toMatchObject({ allow_card: true, allow_member_qr: false });
    expect(saver.state()).toEqual({ busy: false, saved: true });
  });

  it('holds a typed radius for the wait after the last keystroke, and sends it with a switch changed meanwhile', async () => {
    const server = slow_server();
    const { saver } = saver_on(server);

    saver.change({ geofence_radius_m: 120 }, { wait: true });
    await vi.advanceTimersByTimeAsync(RADIUS_WAIT_MS - 100);
    saver.change({ geofence_radius_m: 180 }, { wait: true });
    await vi.advanceTimersByTimeAsync(RADIUS_WAIT_MS - 100);
    expect(server.sent).toEqual([]);
    expect(saver.state().busy).toBe(true);
    await vi.advanceTimersByTimeAsync(100);
    expect(server.sent).toEqual([{ geofence_radius_m: 180 }]);
    await server.answer(0);

    saver.change({ geofence_radius_m: 300 }, { wait: true });
    saver.change({ allow_face_checkin: false });
    expect(server.sent[1]).toEqual({ geofence_radius_m: 300, allow_face_checkin: false });
    await server.answer(1);
    await vi.advanceTimersByTimeAsync(RADIUS_WAIT_MS * 2);
    expect(server.sent).toHaveLength(2);
  });

  it('drops what waited behind a refused save and reports the failure once', async () => {
    const server = slow_server();
    const { saver, hooks } = saver_on(server);

    saver.change({ allow_card: false });
    saver.change({ allow_checkin_code: false });
    await server.refuse(0, new Error('Not allowed'));

    expect(hooks.failed).toHaveBeenCalledTimes(1);
    expect(hooks.saved).not.toHaveBeenCalled();
    expect(server.sent).toEqual([{ allow_card: false }]);
    expect(saver.state()).toEqual({ busy: false, saved: false });
  });

  it('on closing, sends what is pending at once, after the PUT still running, and ignores its failure', async () => {
    const server = slow_server();
    const { saver, hooks } = saver_on(server);

    saver.change({ allow_card: false });
    saver.change({ geofence_radius_m: 500 }, { wait: true });
    saver.close();
    expect(server.sent).toHaveLength(1);

    await server.answer(0);
    expect(server.sent[1]).toEqual({ geofence_radius_m: 500 });
    await server.refuse(1, new Error('Server unreachable'));
    expect(hooks.failed).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(RADIUS_WAIT_MS);
    expect(server.sent).toHaveLength(2);
  });
});

describe('the radius field', () => {
  it.each([
    ['5', null, 20],
    ['2500', null, 2000],
    ['150', 150, 150],
    ['20', 20, 20],
    ['2000', 2000, 2000],
    ['0', null, 20],
    ['', null, 20],
    ['-40', null, 20],
    ['151.6', null, 152],
  ])('%j: saved while typing as %s, on leaving the field as %s', (text, typed, settled) => {
    expect(typed_radius(text)).toBe(typed);
    expect(settled_radius(text)).toBe(settled);
  });
});
