import { describe, expect, it } from 'vitest';
import { SharedRuns } from './shared-runs';

describe('shared runs', () => {
  it('shares a going run per key, and starts anew once it has ended, even after a failure', async () => {
    const runs = new SharedRuns<string>();
    let started = 0;
    let fail = false;
    const start = (label: string) => async () => {
      started += 1;
      await Promise.resolve();
      if (fail) throw new Error('unreachable');
      return label;
    };

    const [a, b, other] = [runs.run('1', start('first')), runs.run('1', start('second')), runs.run('2', start('other'))];
    expect(a).toBe(b);
    expect(await Promise.all([a, b, other])).toEqual(['first', 'first', 'other']);
    expect(started).toBe(2);

    fail = true;
    await expect(runs.run('1', start('third'))).rejects.toThrow('unreachable');
    fail = false;
    expect(await runs.run('1', start('fourth'))).toBe('fourth');
    expect(started).toBe(4);
  });
});
