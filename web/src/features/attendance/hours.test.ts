import { describe, expect, it } from 'vitest';
import { hour_bars } from './hours';

describe('hour_bars', () => {
  it('gives 18 bars from 6h to 23h, leaving out the hours before 6 and counting missing hours as 0', () => {
    const bars = hour_bars({ '0': 4, '5': 2, '6': 1, '18': 7, '23': 3 });
    expect(bars).toHaveLength(18);
    expect(bars[0]).toEqual({ hour: 6, label: '6h', count: 1 });
    expect(bars.at(-1)).toEqual({ hour: 23, label: '23h', count: 3 });
    expect(bars.find((bar) => bar.hour === 18)?.count).toBe(7);
    expect(bars.find((bar) => bar.hour === 7)?.count).toBe(0);
    // The night hours' counts are nowhere in the bars.
    expect(bars.reduce((sum, bar) => sum + bar.count, 0)).toBe(11);
  });

  it('gives empty bars for a day without counts', () => {
    expect(hour_bars(undefined).every((bar) => bar.count === 0)).toBe(true);
  });
});
