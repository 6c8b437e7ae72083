import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { code_guard } from './code-guard';
import { use_hero } from './hooks';
import { code_digits, event_label, event_tone, hero_remaining, sound_status } from './rules';
import { LIVE_NOW as NOW, live_event as event, live_member as member } from '@/testing/live';
import type { LiveEvent } from './types';

afterEach(() => vi.useRealTimers());

describe('how an arrival shows', () => {
  it.each<[string, LiveEvent, string, string, string]>([
    ['a member in good standing', event(), 'live.welcome', 'success', 'granted'],
    ['a member who owes money', event({ member: member({ balance_due: 1500 }) }), 'live.letInCheck', 'warning', 'already_checked_in'],
    ['a membership ending soon', event({ member: member({}, 'expiring') }), 'live.letInCheck', 'warning', 'already_checked_in'],
    ['a refusal', event({ status: 'denied', member: member({}, 'expired') }), 'live.refused', 'danger', 'denied'],
    ['an unknown finger', event({ status: 'unknown_user', member: null, pin: '88' }), 'live.notLinked', 'warning', 'denied'],
    [
      'a single session',
      event({ method: 'drop_in', member: null, drop_in: { id: 'd1', name: null, type_name: 'Shower', photo: null } }),
      'live.welcome',
      'success',
      'granted',
    ],
  ])('%s', (_name, shown, label, tone, sound) => {
    expect([event_label(shown), event_tone(shown), sound_status(shown)]).toEqual([label, tone, sound]);
  });
});

describe('the hero', () => {
  it.each<[string, number, number]>([
    ['just arrived', 0, 60_000],
    ['arrived 45 s before the page opened', 45_000, 15_000],
    ['arrived 2 minutes before', 120_000, 0],
  ])('%s shows for what is left of its minute', (_name, age, left) => {
    expect(hero_remaining(event({ at: new Date(NOW - age).toISOString() }), NOW)).toBe(left);
  });

  it('leaves once its minute is over', () => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
    const shown = event({ at: new Date(NOW - 50_000).toISOString() });
    const { result } = renderHook(() => use_hero(shown));
    expect(result.current.hero?.key).toBe('c:1');
    act(() => vi.advanceTimersByTime(11_000));
    expect(result.current.hero).toBeNull();
  });
});

describe('typed codes', () => {
  it.each([
    ['1234', '1234'],
    ['١٢٣٤', '1234'],
    ['۱۲۳۴', '1234'],
    ['1a٢ ۳-4', '1234'],
    ['123456', '1234'],
    ['abc', ''],
  ])('%s is read as %s', (typed, digits) => {
    expect(code_digits(typed)).toBe(digits);
  });

  it('pauses after three unknown codes, twice as long each time up to five minutes, until a known one', () => {
    const guard = code_guard();
    guard.unknown(0);
    guard.unknown(0);
    expect(guard.wait(0)).toBe(0);
    guard.unknown(0);
    expect(guard.wait(0)).toBe(30_000);
    guard.unknown(30_000);
    expect(guard.wait(30_000)).toBe(60_000);
    for (let k = 0; k < 6; k += 1) guard.unknown(100_000);
    expect(guard.wait(100_000)).toBe(300_000);
    guard.known();
    expect(guard.wait(100_000)).toBe(0);
    guard.unknown(100_000);
    expect(guard.wait(100_000)).toBe(0);
  });
});
