import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { NOT_CONFIGURED, editor_status, type EditorStatus } from '@/lib/editor';
import { make_query_client } from '@/lib/api/query-client';
import { format_time } from '@/lib/format';
import { GymContext, gym_value } from '@/lib/gym';
import { change_counts, put_change } from '@/lib/offline/changes';
import { offline_db, wipe_offline_store } from '@/lib/offline/db';
import { lost_items, reconcile } from '@/lib/offline/ledger';
import { outbox_counts, recount_outbox } from '@/lib/offline/outbox';
import { store_result } from '@/lib/offline/results';
import { roster_times } from '@/lib/offline/roster';
import { sync_now } from '@/lib/offline/sync';
import type { OfflineResult } from '@/lib/offline/types';
import { mark_offline, mark_online } from '@/lib/online';
import { OfflineBars } from '.';

await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  install_fake_shell('main');
});

vi.mock('@/lib/offline/sync', () => ({ sync_now: vi.fn(async () => undefined) }));
vi.mock('@/lib/offline/roster', async () => {
  const { create_store } = await import('@/lib/store');
  return { roster_times: create_store<Record<string, number | undefined>>({}), load_roster: vi.fn(async () => null) };
});

const GYM = '4';
// Early today: the bar gives only the time of a list made the same day.
const LIST_AT = new Date().setHours(0, 1, 0, 0);
const entry = gym_value({ gym: { id: 4, name: 'Iron Oran', code: 'IRN4' }, role: 'owner', abilities: ['manage_gym'] });

/** Another PC is the gym's editor device. */
const BASE: EditorStatus = { ...NOT_CONFIGURED, configured: true, device_name: 'Front desk PC', others_can_edit: false, others_can_add: false };
const EDITORS = {
  this: { ...BASE, this_device: true },
  other: BASE,
  none: { ...BASE, configured: false, device_name: null },
};

function show(kiosk = false) {
  return render(
    <QueryClientProvider client={make_query_client()}>
      <GymContext.Provider value={entry}>
        <OfflineBars kiosk={kiosk} />
      </GymContext.Provider>
    </QueryClientProvider>,
  );
}

beforeEach(async () => {
  await wipe_offline_store();
  mark_online();
  outbox_counts.set({ pending: 0, waiting: 0, syncing: false, problems: 0 });
  change_counts.set({ pending: 0, stuck: 0, syncing: false });
  roster_times.set({ [GYM]: undefined });
  editor_status.set({ [GYM]: EDITORS.this });
});

const EDITOR_TEXT = 'Keep working: changes are saved on this PC and sent when the internet is back.';
const NO_LIST = 'This PC has no member list yet, so check-ins are saved without being checked. The server checks them when the internet is back.';
const NO_EDITOR = 'No editor device is chosen, so member changes wait for the internet. The owner can choose one in Settings.';
const LIST = () => `Check-in keeps working with the member list from ${format_time(LIST_AT)}. Visits are saved on this PC and sent when the internet is back.`;

type Case = {
  name: string;
  online: boolean;
  editor?: keyof typeof EDITORS;
  list?: boolean;
  kiosk?: boolean;
  outbox?: Partial<{ pending: number; waiting: number; syncing: boolean; problems: number }>;
  changes?: number;
  shows: (string | (() => string))[];
  hides?: (string | (() => string))[];
  buttons: string[];
};

const CASES: Case[] = [
  { name: 'online with nothing waiting: no bar', online: true, outbox: { pending: 1, waiting: 0 }, shows: [], buttons: [] },
  {
    name: 'offline on the editor device, counting every entry',
    online: false,
    outbox: { pending: 2, waiting: 0 },
    changes: 1,
    shows: ['No internet', EDITOR_TEXT, '3 waiting to be sent'],
    hides: [NO_EDITOR],
    buttons: [],
  },
  {
    name: 'offline elsewhere with a list',
    online: false,
    editor: 'other',
    list: true,
    shows: ['No internet', LIST],
    hides: [EDITOR_TEXT, 'waiting to be sent'],
    buttons: [],
  },
  { name: 'offline without list nor editor device', online: false, editor: 'none', shows: [NO_LIST, NO_EDITOR], buttons: [] },
  { name: 'online with items waiting', online: true, outbox: { pending: 3, waiting: 1 }, changes: 1, shows: ['2 waiting to be sent'], buttons: ['Send now'] },
  { name: 'online while sending', online: true, outbox: { pending: 2, waiting: 2, syncing: true }, shows: ['Sending 2 items made offline…'], buttons: [] },
  { name: 'one item being sent', online: true, changes: 1, outbox: { syncing: true }, shows: ['Sending 1 item made offline…'], buttons: [] },
  { name: 'refusals to review', online: true, outbox: { problems: 3 }, shows: ['The server refused 3 check-ins or changes made offline'], buttons: ['Review'] },
  {
    name: 'the kiosk offline on the editor device',
    online: false,
    kiosk: true,
    list: true,
    outbox: { pending: 1, problems: 2 },
    shows: ['No internet', LIST, '1 waiting to be sent'],
    hides: [EDITOR_TEXT, 'The server refused'],
    buttons: [],
  },
  {
    name: 'the kiosk online with items waiting',
    online: true,
    kiosk: true,
    outbox: { waiting: 2, problems: 1 },
    shows: ['2 waiting to be sent'],
    hides: ['The server refused'],
    buttons: [],
  },
  { name: 'the kiosk online with only refusals: no bar', online: true, kiosk: true, outbox: { problems: 1 }, shows: [], buttons: [] },
];

describe('OfflineBars', () => {
  it.each(CASES.map((c) => [c.name, c]))('%s', (_name, c) => {
    if (!c.online) mark_offline();
    editor_status.set({ [GYM]: EDITORS[c.editor ?? 'this'] });
    if (c.list) roster_times.set({ [GYM]: LIST_AT });
    outbox_counts.set({ pending: 0, waiting: 0, syncing: false, problems: 0, ...c.outbox });
    change_counts.set({ pending: c.changes ?? 0 });
    const { container } = show(c.kiosk);
    const text = (value: string | (() => string)) => (typeof value === 'function' ? value() : value);
    if (c.shows.length === 0) expect(container).toBeEmptyDOMElement();
    for (const shown of c.shows) expect(container).toHaveTextContent(text(shown));
    for (const hidden of c.hides ?? []) expect(container).not.toHaveTextContent(text(hidden));
    expect(screen.queryAllByRole('button').map((b) => b.textContent)).toEqual(c.buttons);
  });

  it('says how many waiting items this PC lost, until the desk has read it, and not in the kiosk', async () => {
    // Two counted changes, then a store that no longer holds them.
    reconcile('changes', ['a', 'b'], ['a', 'b']);
    reconcile('changes', [], []);
    const lost = 'check-ins or changes made on this PC were lost before they reached the server';
    const kiosk = show(true);
    expect(kiosk.container).toBeEmptyDOMElement();
    kiosk.unmount();

    show();
    expect(screen.getByRole('alert')).toHaveTextContent(`2 ${lost}`);
    await userEvent.click(screen.getByRole('button', { name: 'I understand' }));
    expect(screen.queryByText(new RegExp(lost))).toBeNull();
    expect(lost_items.get().count).toBe(0);
  });

  it('sends at once from the waiting bar', async () => {
    outbox_counts.set({ pending: 1, waiting: 1 });
    show();
    await userEvent.click(screen.getByRole('button', { name: 'Send now' }));
    expect(sync_now).toHaveBeenCalledTimes(1);
  });
});

describe('OfflineReportDialog', () => {
  function result(fields: Partial<OfflineResult>): Omit<OfflineResult, 'seq'> {
    return {
      id: 'r',
      gymId: GYM,
      label: 'Amina Benali',
      at: '2026-03-10T08:00:00.000Z',
      sentAt: '2026-03-10T09:00:00.000Z',
      status: 'granted',
      message: null,
      seen: true,
      ...fields,
    };
  }

  it('lists unseen results first, then the stuck changes with their attempts, and marks all seen on close', async () => {
    await store_result(result({ id: 'granted', label: 'Karim Saidi' }));
    await store_result(result({ id: 'denied', label: 'Amina Benali', status: 'denied', message: 'Membership expired.', seen: false }));
    await store_result(result({ id: 'already', label: 'Yacine Haddad', status: 'already_checked_in' }));
    await store_result(result({ id: 'failed', label: 'New member · Lina', status: 'failed', message: 'The server refused this change.', seen: false }));
    await put_change({
      id: 'stuck',
      gymId: GYM,
      method: 'post',
      url: '/gyms/4/members',
      body: {},
      label: 'Membership sold · Sofiane',
      at: '2026-03-10T08:30:00.000Z',
      seq: 1,
      effects: [],
      memberIds: [],
      attempts: 2,
      lastError: 'Down for maintenance',
    });
    await recount_outbox();
    change_counts.set({ pending: 1, stuck: 1 });
    expect(outbox_counts.get().problems).toBe(2);

    show();
    await userEvent.click(screen.getAllByRole('button', { name: 'Review' })[0]);
    const dialog = await screen.findByRole('dialog', { name: 'Sent from this PC' });
    const stuck = await within(dialog).findByTestId('offline-stuck');
    expect(stuck).toHaveTextContent('Membership sold · Sofiane');
    expect(stuck).toHaveTextContent('Down for maintenance');
    const lines = within(dialog)
      .getAllByTestId('offline-result')
      .map((li) => li.textContent ?? '');
    expect(lines).toEqual([
      expect.stringMatching(/^New member · Lina.*Could not be sent · The server refused this change\./),
      expect.stringMatching(/^Amina Benali.*Refused · Membership expired\./),
      expect.stringMatching(/^Yacine Haddad.*Already checked in/),
      expect.stringMatching(/^Karim Saidi.*Recorded/),
    ]);

    await userEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    await vi.waitFor(() => expect(outbox_counts.get().problems).toBe(0));
    const stored = await offline_db.results.all<OfflineResult>();
    expect(stored.every((r) => r.seen)).toBe(true);
  });

  it('says so when nothing was sent yet', async () => {
    change_counts.set({ pending: 1, stuck: 1 });
    show();
    await userEvent.click(screen.getByRole('button', { name: 'Review' }));
    expect(await screen.findByText('Nothing yet')).toBeInTheDocument();
  });
});
