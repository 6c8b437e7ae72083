import { describe, expect, it } from 'vitest';
import { wall_clock_instant } from './gym-time';

describe('a terminal wall-clock time as an instant', () => {
  it.each<[string, string, string]>([
    ['Africa/Algiers', '2026-03-12 09:15:30', '2026-03-12T08:15:30.000Z'],
    ['Africa/Algiers', '2026-07-01 00:00:05', '2026-06-30T23:00:05.000Z'],
    ['Europe/Paris', '2025-01-15 10:00:30', '2025-01-15T09:00:30.000Z'],
    // The spring change: 02:00 local became 03:00 on 30 March 2025.
    ['Europe/Paris', '2025-03-30 01:30:00', '2025-03-30T00:30:00.000Z'],
    ['Europe/Paris', '2025-03-30 03:30:00', '2025-03-30T01:30:00.000Z'],
    ['Europe/Paris', '2025-07-14 12:00:00', '2025-07-14T10:00:00.000Z'],
    ['America/New_York', '2025-03-09 12:00:00', '2025-03-09T16:00:00.000Z'],
    ['UTC', '2025-03-30 01:30:00', '2025-03-30T01:30:00.000Z'],
  ])('%s %s', (zone, text, instant) => {
    expect(new Date(wall_clock_instant(text, zone) as number).toISOString()).toBe(instant);
  });

  it('reads a missing zone as the gym default', () => {
    expect(wall_clock_instant('2026-03-12 09:15:30', null)).toBe(Date.parse('2026-03-12T08:15:30Z'));
  });

  it.each(['2026-03-12 09:15', '2026-03-12T09:15:30', '12/03/2026 09:15:30', ''])('refuses %j', (text) => {
    expect(wall_clock_instant(text, 'Africa/Algiers')).toBeNull();
  });
});
