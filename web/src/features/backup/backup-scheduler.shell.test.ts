import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { online_state } from '@/lib/online';

await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

vi.mock('./folder-backup', async (original) => {
  const actual = await original<typeof import('./folder-backup')>();
  return { ...actual, run_folder_backup: vi.fn(() => Promise.reject(new Error('server down'))) };
});

const { run_folder_backup } = await import('./folder-backup');
const { backup_scheduler } = await import('./backup-scheduler');

const GYM = { id: '4', name: 'Iron Oran', code: 'IRN4' };
const MIN = 60_000;
const NOW = Date.parse('2026-12-16T10:00:00Z');

function store_record(at: number) {
  localStorage.setItem('corvel.desktop.backup.4', JSON.stringify({ at, path: '/x/tarvo-data.json', counts: { members: 1, payments: 0, visits: 0 } }));
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.mocked(run_folder_backup).mockClear();
  online_state.set({ online: true });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('backup_scheduler', () => {
  it.each([
    { random: 0, first: 2 * MIN },
    { random: 0.999999, first: 15 * MIN },
  ])('checks first after $first ms when a backup is due (random $random), then every hour', async ({ random, first }) => {
    vi.spyOn(Math, 'random').mockReturnValue(random);
    const stop = backup_scheduler(GYM, true);
    await vi.advanceTimersByTimeAsync(first - 1_000);
    expect(run_folder_backup).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(run_folder_backup).toHaveBeenCalledTimes(1);
    expect(run_folder_backup).toHaveBeenCalledWith(GYM);
    // The failure is ignored and the next check comes an hour later (still due: no record).
    await vi.advanceTimersByTimeAsync(60 * MIN);
    expect(run_folder_backup).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(120 * MIN);
    expect(run_folder_backup).toHaveBeenCalledTimes(2);
  });

  it('waits an hour when the last copy is recent, and runs once it is over 20 hours old', async () => {
    store_record(NOW - 19.5 * 60 * MIN);
    const stop = backup_scheduler(GYM, true);
    await vi.advanceTimersByTimeAsync(59 * MIN);
    expect(run_folder_backup).not.toHaveBeenCalled();
    // At 60 min the copy is 20.5 h old.
    await vi.advanceTimersByTimeAsync(MIN);
    expect(run_folder_backup).toHaveBeenCalledTimes(1);
    stop();
  });

  it('runs nothing while the page is offline and checks again an hour later', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0);
    online_state.set({ online: false });
    const stop = backup_scheduler(GYM, true);
    await vi.advanceTimersByTimeAsync(2 * MIN);
    expect(run_folder_backup).not.toHaveBeenCalled();
    online_state.set({ online: true });
    await vi.advanceTimersByTimeAsync(60 * MIN - 1_000);
    expect(run_folder_backup).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(run_folder_backup).toHaveBeenCalledTimes(1);
    stop();
  });

  it('does nothing when not enabled', async () => {
    backup_scheduler(GYM, false);
    await vi.advanceTimersByTimeAsync(24 * 60 * MIN);
    expect(run_folder_backup).not.toHaveBeenCalled();
  });
});
