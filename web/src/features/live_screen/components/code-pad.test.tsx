import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CheckinResult } from '@/lib/checkin';
import i18n from '@/lib/i18n';
import { door_wrapper } from '@/testing/door';
import { checkin_result } from '@/testing/fixtures';

const mocks = vi.hoisted(() => ({ checkin_code: vi.fn(), checkin_badge: vi.fn(), play_checkin_tone: vi.fn(async () => undefined) }));
vi.mock('@/lib/checkin', async (original) => ({
  ...(await original<typeof import('@/lib/checkin')>()),
  play_checkin_tone: mocks.play_checkin_tone,
}));
vi.mock('@/lib/reader', async (original) => ({
  ...(await original<typeof import('@/lib/reader')>()),
  use_card_reader: () => ({ enabled: false, format: 'decimal' }),
}));

const { CodePad } = await import('./code-pad');

const answer = (patch: Partial<CheckinResult>): CheckinResult =>
  checkin_result({ status: 'denied', reason: 'member_not_found', message: 'Not in the member list', offline: true, ...patch });
const unknown_offline = answer({});
const known_offline = answer({ status: 'granted', reason: null, member: { id: 'm1', member_number: 3, full_name: 'Samir', photo: null, status: 'active' } });

const field = () => screen.getByLabelText('Check-in code');
const type_code = async (text: string) => {
  await act(async () => {
    fireEvent.change(field(), { target: { value: text } });
  });
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(Date.parse('2026-03-12T09:00:00Z'));
  void i18n.changeLanguage('en');
  mocks.checkin_code.mockReset();
  mocks.play_checkin_tone.mockClear();
});
afterEach(() => vi.useRealTimers());

describe('the code pad', () => {
  it('sends a code typed in Arabic-Indic digits as Western digits and welcomes the member', async () => {
    const granted = vi.fn();
    mocks.checkin_code.mockResolvedValue(known_offline);
    render(<CodePad gymId="4" sound onGranted={granted} />, { wrapper: door_wrapper({ checkin_code: mocks.checkin_code, checkin_badge: mocks.checkin_badge }) });
    await type_code('١٢٣٤');
    expect(mocks.checkin_code).toHaveBeenCalledWith('4', '1234');
    expect(screen.getByText('Welcome, Samir!')).toBeInTheDocument();
    expect(granted).toHaveBeenCalledTimes(1);
    expect(mocks.play_checkin_tone).toHaveBeenCalledWith('granted');
    expect(field()).toHaveValue('');
    act(() => vi.advanceTimersByTime(6_000));
    expect(screen.queryByText('Welcome, Samir!')).toBeNull();
  });

  it('says a short code is incomplete without sending it, and stays silent with the sound off', async () => {
    render(<CodePad gymId="4" sound={false} onGranted={() => undefined} />, {
      wrapper: door_wrapper({ checkin_code: mocks.checkin_code, checkin_badge: mocks.checkin_badge }),
    });
    await type_code('12');
    await act(async () => {
      fireEvent.submit(field().closest('form')!);
    });
    expect(screen.getByText('Type the 4 digits of the code.')).toBeInTheDocument();
    expect(mocks.checkin_code).not.toHaveBeenCalled();
    mocks.checkin_code.mockRejectedValue({ status: 429 });
    await type_code('1234');
    expect(screen.getByText('Too many tries. Wait a moment, then try again.')).toBeInTheDocument();
    expect(mocks.play_checkin_tone).not.toHaveBeenCalled();
  });

  it('offline, refuses codes for 30 s after three unknown ones, then 60 s, until a known code', async () => {
    mocks.checkin_code.mockResolvedValue(unknown_offline);
    render(<CodePad gymId="4" sound onGranted={() => undefined} />, { wrapper: door_wrapper({ checkin_code: mocks.checkin_code, checkin_badge: mocks.checkin_badge }) });
    for (const code of ['1111', '2222', '3333']) await type_code(code);
    expect(screen.getByText('No member has this code.')).toBeInTheDocument();
    await type_code('4444');
    expect(mocks.checkin_code).toHaveBeenCalledTimes(3);
    expect(screen.getByText('Too many tries. Wait a moment, then try again.')).toBeInTheDocument();

    act(() => vi.advanceTimersByTime(30_000));
    await type_code('5555');
    expect(mocks.checkin_code).toHaveBeenCalledTimes(4);
    act(() => vi.advanceTimersByTime(59_000));
    await type_code('6666');
    expect(mocks.checkin_code).toHaveBeenCalledTimes(4);

    act(() => vi.advanceTimersByTime(1_000));
    mocks.checkin_code.mockResolvedValueOnce(known_offline);
    await type_code('1234');
    await type_code('7777');
    await type_code('8888');
    expect(mocks.checkin_code).toHaveBeenCalledTimes(7);
  });

  it('online, leaves the limit on guesses to the server', async () => {
    mocks.checkin_code.mockResolvedValue({ ...unknown_offline, offline: false });
    render(<CodePad gymId="4" sound onGranted={() => undefined} />, { wrapper: door_wrapper({ checkin_code: mocks.checkin_code, checkin_badge: mocks.checkin_badge }) });
    for (const code of ['1111', '2222', '3333', '4444']) await type_code(code);
    expect(mocks.checkin_code).toHaveBeenCalledTimes(4);
  });
});
