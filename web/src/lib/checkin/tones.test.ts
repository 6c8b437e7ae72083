import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { play_checkin_tone } from './tones';

type Tone = { type: string; frequency: number; start: number; stop: number };

/** An AudioContext that records its tones; `state` is what a new context starts in. */
function fake_audio(state: 'running' | 'suspended') {
  const tones: Tone[] = [];
  const contexts: FakeContext[] = [];
  const gains: number[] = [];
  class FakeContext {
    state = state;
    currentTime = 5;
    destination = {};
    resume = vi.fn(async () => {
      // The clock has not run while suspended: scheduling must wait for this.
      this.state = 'running';
    });
    close = vi.fn(async () => undefined);
    constructor() {
      contexts.push(this);
    }
    createOscillator() {
      const tone: Tone = { type: '', frequency: 0, start: -1, stop: -1 };
      const context = this;
      return {
        set type(value: string) {
          tone.type = value;
        },
        frequency: {
          set value(value: number) {
            tone.frequency = value;
          },
        },
        connect: () => undefined,
        start: (at: number) => {
          expect(context.state).toBe('running');
          tone.start = at;
          tones.push(tone);
        },
        stop: (at: number) => {
          tone.stop = at;
        },
      };
    }
    createGain() {
      return {
        gain: {
          set value(value: number) {
            gains.push(value);
          },
        },
        connect: () => undefined,
      };
    }
  }
  vi.stubGlobal('AudioContext', FakeContext);
  return { tones, contexts, gains };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('play_checkin_tone', () => {
  it.each<[string, string, number[]]>([
    ['granted', 'sine', [880]],
    ['already_checked_in', 'sine', [660]],
    ['queued', 'sine', [660]],
    ['denied', 'square', [220, 180]],
    ['failed', 'sine', [220, 180]],
  ])('%s: %s tones %j', async (status, wave, frequencies) => {
    const audio = fake_audio('running');
    await play_checkin_tone(status);
    expect(audio.tones.map((t) => t.frequency)).toEqual(frequencies);
    expect(audio.tones.every((t) => t.type === wave)).toBe(true);
    expect(audio.gains.every((g) => g === 0.15)).toBe(true);
    audio.tones.forEach((tone, k) => {
      expect(tone.start).toBeCloseTo(5 + 0.22 * k);
      expect(tone.stop).toBeCloseTo(5 + 0.22 * k + 0.18);
    });
  });

  it('resumes a suspended context before scheduling, and closes it after a second', async () => {
    const audio = fake_audio('suspended');
    await play_checkin_tone('granted');
    const [context] = audio.contexts;
    expect(context.resume).toHaveBeenCalledTimes(1);
    expect(audio.tones).toHaveLength(1);
    vi.advanceTimersByTime(999);
    expect(context.close).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(context.close).toHaveBeenCalledTimes(1);
  });

  it('uses a new context each time and does not resume a running one', async () => {
    const audio = fake_audio('running');
    await play_checkin_tone('granted');
    await play_checkin_tone('denied');
    expect(audio.contexts).toHaveLength(2);
    expect(audio.contexts[0].resume).not.toHaveBeenCalled();
  });

  it('ignores audio failures', async () => {
    vi.stubGlobal(
      'AudioContext',
      class {
        constructor() {
          throw new Error('no audio device');
        }
      },
    );
    await expect(play_checkin_tone('granted')).resolves.toBeUndefined();
    vi.stubGlobal('AudioContext', undefined);
    await expect(play_checkin_tone('denied')).resolves.toBeUndefined();
  });
});
