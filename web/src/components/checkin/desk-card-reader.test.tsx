import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { reader_swipe } from '@/testing/card-swipe';
import { door_wrapper } from '@/testing/door';
import type { CheckinResult } from '@/lib/checkin';
import { checkin_result } from '@/testing/fixtures';
import { card_reader_settings } from '@/lib/reader';
import { load_toast } from '@/lib/toast';
import { DeskCardReader, desk_card_toast } from './desk-card-reader';

const mocks = vi.hoisted(() => ({
  checkin_badge: vi.fn(),
  play_checkin_tone: vi.fn(async () => undefined),
  toast: { success: vi.fn(), warning: vi.fn(), error: vi.fn() },
}));
vi.mock('@/lib/checkin', async (original) => ({ ...(await original<typeof import('@/lib/checkin')>()), play_checkin_tone: mocks.play_checkin_tone }));
vi.mock('sonner', () => ({ toast: mocks.toast }));

const member = { id: 'm1', member_number: 42, full_name: 'Samir Benali', photo: null, status: 'active' };

function result(over: Partial<CheckinResult>): CheckinResult {
  return checkin_result({
    message: 'Welcome! Check-in saved.',
    member,
    membership: null,
    ...over,
  });
}

const t = i18n.t.bind(i18n) as (key: string, values?: Record<string, unknown>) => string;

describe('desk_card_toast', () => {
  it.each<[string, Partial<CheckinResult>, { kind: string; text: string }]>([
    ['granted with member', {}, { kind: 'success', text: 'Welcome, Samir Benali' }],
    ['granted without member', { member: null }, { kind: 'success', text: 'Access granted' }],
    [
      'already in',
      { status: 'already_checked_in', reason: 'already_checked_in', message: 'Already checked in recently.' },
      { kind: 'warning', text: 'Samir Benali · Already checked in recently.' },
    ],
    ['queued', { status: 'queued', member: null, message: 'Saved on this PC.' }, { kind: 'warning', text: 'Saved on this PC.' }],
    [
      'unknown card',
      { status: 'denied', reason: 'member_not_found', member: null, message: 'Not in the member list saved on this PC.' },
      { kind: 'error', text: 'Card 8106606 belongs to no member.' },
    ],
    [
      'denied member',
      { status: 'denied', reason: 'no_active_membership', message: 'No active membership.' },
      { kind: 'error', text: 'Samir Benali · No active membership.' },
    ],
  ])('%s', (_name, over, expected) => {
    expect(desk_card_toast(result(over), '8106606', t)).toEqual(expected);
  });
});

describe('DeskCardReader', () => {
  // On the page the toaster has loaded the toasts' library long before a card comes.
  beforeAll(async () => {
    await load_toast();
  });
  beforeEach(() => {
    vi.useFakeTimers({ now: 2_000_000 });
    mocks.checkin_badge.mockReset();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function mount() {
    const client = new QueryClient();
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    const view = render(
      <QueryClientProvider client={client}>
        <DeskCardReader gymId="4" />
      </QueryClientProvider>,
      { wrapper: door_wrapper({ checkin_badge: mocks.checkin_badge }) },
    );
    return { invalidate, view };
  }

  const swipe = (text: string) => reader_swipe(text, { gap: 20 });

  const settle = () =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });

  it('does nothing while the reader is not enabled', async () => {
    mount();
    swipe('0008106606');
    await settle();
    expect(mocks.checkin_badge).not.toHaveBeenCalled();
  });

  it('checks the card in, one card after another, with tone, toast and refreshed queries', async () => {
    card_reader_settings.set({ enabled: true });
    let answer_first: (value: CheckinResult) => void = () => undefined;
    mocks.checkin_badge.mockImplementationOnce(() => new Promise<CheckinResult>((resolve) => (answer_first = resolve))).mockRejectedValueOnce(new Error('Network Error'));
    const { invalidate } = mount();
    swipe('0008106606');
    swipe('1234567');
    await settle();
    expect(mocks.checkin_badge).toHaveBeenCalledTimes(1);
    expect(mocks.checkin_badge).toHaveBeenCalledWith('4', '8106606', { kind: 'desk' });

    answer_first(result({}));
    await settle();
    expect(mocks.play_checkin_tone).toHaveBeenNthCalledWith(1, 'granted');
    expect(mocks.toast.success).toHaveBeenCalledWith('Welcome, Samir Benali');
    expect(mocks.checkin_badge).toHaveBeenNthCalledWith(2, '4', '1234567', { kind: 'desk' });
    expect(mocks.play_checkin_tone).toHaveBeenNthCalledWith(2, 'denied');
    expect(mocks.toast.error).toHaveBeenCalledWith('Card 1234567: Network Error');
    expect(invalidate.mock.calls.map(([filters]) => filters?.queryKey)).toEqual([
      ['attendance', '4'],
      ['live', '4'],
      ['attendance', '4'],
      ['live', '4'],
    ]);
  });

  it('leaves a text that is no card number to the page', async () => {
    card_reader_settings.set({ enabled: true });
    mount();
    swipe('12345');
    await settle();
    expect(mocks.checkin_badge).not.toHaveBeenCalled();
  });
});
