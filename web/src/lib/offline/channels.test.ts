import { describe, expect, it, vi } from 'vitest';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

/** A fresh copy of the modules, as another window of the program would load them. */
async function open_window() {
  vi.resetModules();
  const channels = await import('./channels');
  channels.start_channels();
  return { roster: await import('./roster'), desk: await import('./desk-copy') };
}

const list = (generated_at: string, names: string[]) => ({
  generated_at,
  week_start: '2026-03-09',
  full_at: 1,
  members: names.map((name, i) => ({ id: name, member_number: i + 1 })),
});

describe('cross-window notices', () => {
  it('makes the other windows drop their copy of a list one window stored', async () => {
    const entrance = await open_window();
    const desk = await open_window();
    await entrance.roster.store_roster('1', list('2026-03-10T09:00:00Z', ['old']), 1_000, 1_000);
    expect((await desk.roster.load_roster('1'))?.members.map((m) => m.id)).toEqual(['old']);

    await entrance.roster.store_roster('1', list('2026-03-10T09:05:00Z', ['new']), 2_000, 2_000);
    await vi.waitFor(() => expect(desk.roster.roster_times.get()['1']).toBe(2_000));
    expect((await desk.roster.load_roster('1'))?.members.map((m) => m.id)).toEqual(['new']);
    // The window that stored it does not hear its own notice.
    expect(entrance.roster.roster_times.get()['1']).toBe(2_000);
  });
});

describe('change notices', () => {
  it('has every other window recount on "changed", but not the one that said it', async () => {
    const { change_notices } = await import('./channels');
    const [here, there, unrelated] = [vi.fn(), vi.fn(), vi.fn()];
    const sender = change_notices('test-changes', here);
    change_notices('test-changes', there).listen();
    change_notices('test-other', unrelated).listen();

    sender.notify();
    await vi.waitFor(() => expect(there).toHaveBeenCalledTimes(1));
    expect(here).not.toHaveBeenCalled();
    expect(unrelated).not.toHaveBeenCalled();
  });
});
