import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import i18n from '@/lib/i18n';
import { host_state_store, INITIAL_STATUS, type HostPhase } from './host';
import { show_server_starting } from './starting-screen';

const phase = (value: HostPhase) => host_state_store.set({ status: { ...INITIAL_STATUS, phase: value } });

beforeEach(async () => {
  await i18n.changeLanguage('en');
  host_state_store.set({ available: true, status: INITIAL_STATUS });
});
afterEach(() => host_state_store.set({ available: null, status: INITIAL_STATUS }));

describe("the starting screen of this PC's server", () => {
  it('follows the phases the host reports, then stops following once taken down', () => {
    const root = document.createElement('div');
    const take_down = show_server_starting(root);
    expect(root.querySelector('main')!.textContent).toContain('Tarvo…');
    expect(root.querySelector('h1')!.textContent).toBe('Gym server on this PC');
    const status = root.querySelector('[role="status"]')!;

    // Before the host has said anything, the start's first step.
    for (const [reported, shown] of [
      ['off', 'Preparing the database…'],
      ['preparing', 'Preparing the database…'],
      ['starting', 'Connecting to the internet…'],
      ['online', 'Online'],
    ] as const) {
      phase(reported);
      expect(status.textContent, reported).toBe(shown);
    }

    take_down();
    expect(root.childNodes).toHaveLength(0);
    phase('preparing');
    expect(status.textContent).toBe('Online');
  });
});
