import { describe, expect, it } from 'vitest';
import { make_chain } from './chain';
import { create_repeats, REPEAT_RULES, type SwipeSource } from './repeats';

describe('repeats', () => {
  it.each<[SwipeSource, number, boolean]>([
    ['c3', 1, false],
    ['c3', 3_600_000, false],
    ['fingerprint', 3_600_000, false],
    ['box', 1_999, false],
    ['box', -1_999, false],
    ['box', 2_000, true],
  ])('a %s key seen again %i ms later is new: %s', (source, later, fresh) => {
    const repeats = create_repeats();
    expect(repeats.first_time(source, 'k', 10_000)).toBe(true);
    expect(repeats.first_time(source, 'k', 10_000 + later)).toBe(fresh);
  });

  it('measures a box repeat from the swipe it repeats, not from the repeat', () => {
    const repeats = create_repeats();
    repeats.first_time('box', 'k', 10_000);
    expect(repeats.first_time('box', 'k', 11_500)).toBe(false);
    expect(repeats.first_time('box', 'k', 12_000)).toBe(true);
  });

  it('keeps each source apart and forgets the oldest key past its limit', () => {
    const repeats = create_repeats();
    repeats.first_time('c3', 'k', 0);
    expect(repeats.first_time('fingerprint', 'k', 0)).toBe(true);
    for (let n = 0; n < REPEAT_RULES.c3.keep; n++) repeats.first_time('c3', `other ${n}`, 0);
    expect(repeats.first_time('c3', 'k', 0)).toBe(true);
    expect(repeats.first_time('c3', `other ${REPEAT_RULES.c3.keep - 1}`, 0)).toBe(false);
  });
});

describe('the event chains', () => {
  it('keep the order of arrival and go on after a failing handler', async () => {
    const chain = make_chain();
    const seen: string[] = [];
    let release: () => void = () => undefined;
    void chain(async () => {
      await new Promise<void>((resolve) => (release = resolve));
      seen.push('first');
    });
    void chain(() => {
      throw new Error('broken handler');
    });
    void chain(() => seen.push('third'));
    await Promise.resolve();
    expect(seen).toEqual([]);
    release();
    await chain.idle();
    expect(seen).toEqual(['first', 'third']);
  });
});
