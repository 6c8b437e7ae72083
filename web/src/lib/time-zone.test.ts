import { describe, expect, it } from 'vitest';
import { wall_clock, zone_instant } from './time-zone';

describe('the wall clock in a zone', () => {
  it.each<[string, string, string | null, string, Partial<ReturnType<typeof wall_clock>>]>([
    ['midnight is hour 0 of the next day', '2026-03-14T23:00:05Z', 'Africa/Algiers', '', { date: '2026-03-15', hour: 0, minute: 0, second: 5, weekday: 0 }],
    ['another zone shifts the day', '2026-03-12T23:30:00Z', 'Asia/Tokyo', '', { date: '2026-03-13', hour: 8, minute: 30, weekday: 5 }],
    ['an unknown zone is read in the fallback', '2026-03-12T15:30:00Z', 'Mars/Olympus', 'Africa/Algiers', { date: '2026-03-12', hour: 16 }],
    ['a missing zone is read in the fallback', '2026-03-12T23:30:00Z', null, 'Asia/Tokyo', { date: '2026-03-13', hour: 8 }],
  ])('%s', (_what, at, zone, fallback, expected) => {
    expect(wall_clock(Date.parse(at), zone, fallback)).toMatchObject(expected);
  });

  it('falls back to this PC’s zone when the fallback is unknown too', () => {
    const at = Date.parse('2026-03-12T15:30:00Z');
    expect(wall_clock(at, 'Mars/Olympus', 'Venus/Maxwell')).toEqual(wall_clock(at, null));
  });
});

describe('the instant of a wall-clock time', () => {
  it.each<[string, string, string]>([
    ['Africa/Algiers', '2026-03-12T09:15:30.250Z', '2026-03-12T08:15:30.250Z'],
    // 02:00 became 03:00 in Paris on 30 March 2025, and 03:00 became 02:00 on 26 October.
    ['Europe/Paris', '2025-03-30T03:30:00.000Z', '2025-03-30T01:30:00.000Z'],
    ['Europe/Paris', '2025-10-26T04:00:00.000Z', '2025-10-26T03:00:00.000Z'],
    ['UTC', '2025-03-30T01:30:00.000Z', '2025-03-30T01:30:00.000Z'],
  ])('%s %s', (zone, local, instant) => {
    const ms = zone_instant(Date.parse(local), zone);
    expect(new Date(ms).toISOString()).toBe(instant);
    expect(wall_clock(ms, zone)).toMatchObject({ date: local.slice(0, 10), hour: Number(local.slice(11, 13)) });
  });
});
