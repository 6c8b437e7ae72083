import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  add_reader_consumer,
  choose_consumer,
  initial_reader_state,
  reader_step,
  silence_step,
  SILENCE_MS,
  type ReaderAction,
  type ReaderConsumer,
  type ReaderKey,
  type ReaderState,
} from './reader';

const press = (key: string, more: Partial<ReaderKey> = {}): ReaderKey => ({
  key,
  code: /^\d$/.test(key) ? `Digit${key}` : key,
  shiftKey: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  repeat: false,
  ...more,
});

/** Types `text` one character every `gap` ms from `start`; answers the state and the time of the last character. */
function type_burst(text: string, gap: number, start = 1000, from: ReaderState = initial_reader_state()) {
  let state = from;
  let at = start;
  const actions: ReaderAction[] = [];
  [...text].forEach((char, i) => {
    at = start + i * gap;
    const step = reader_step(state, press(char), at);
    state = step.state;
    actions.push(step.action);
  });
  return { state, at, actions };
}

describe('reader_step', () => {
  it('takes ten digits 20 ms apart ended by Enter as one scan, never holding back a character', () => {
    const { state, at, actions } = type_burst('0123456789', 20);
    expect(actions.every((a) => a.kind === 'pass')).toBe(true);
    const enter = reader_step(state, press('Enter'), at + 20);
    expect(enter.action).toEqual({ kind: 'scan', scan: { code: '0123456789', maxGap: 20 }, byKey: true });
    expect(enter.state).toEqual(initial_reader_state());
  });

  it.each([
    [30, 'scan'],
    [40, 'pass'],
  ])('five digits %i ms apart and Enter: %s', (gap, kind) => {
    const { state, at } = type_burst('12345', gap);
    expect(reader_step(state, press('Enter'), at + gap).action.kind).toBe(kind);
  });

  it('counts the pause before Enter in the largest pause', () => {
    const { state, at } = type_burst('12345', 20);
    expect(reader_step(state, press('Tab'), at + 50).action.kind).toBe('pass');
    expect(reader_step(state, press('Tab'), at + 35).action.kind).toBe('scan');
  });

  it('takes eight digits without Enter after the silence; an Enter 300 ms later is swallowed, 500 ms later passes', () => {
    const { state, at } = type_burst('87654321', 20);
    const flushed_at = at + SILENCE_MS;
    const fired = silence_step(state, flushed_at);
    expect(fired.scan).toEqual({ code: '87654321', maxGap: 20 });
    expect(fired.state.flushedAt).toBe(flushed_at);

    const soon = reader_step(fired.state, press('Enter'), flushed_at + 300);
    expect(soon.action.kind).toBe('swallow');
    expect(soon.state.flushedAt).toBeNull();
    // Only one trailing key is swallowed.
    expect(reader_step(soon.state, press('Enter'), flushed_at + 310).action.kind).toBe('pass');

    expect(reader_step(fired.state, press('Enter'), flushed_at + 500).action.kind).toBe('pass');
  });

  it('leaves a short or slow burst to the silence timer untaken', () => {
    expect(silence_step(type_burst('1234567', 20).state, 2000).scan).toBeNull();
    expect(silence_step(type_burst('12345678', 61).state, 2000).scan).toBeNull();
  });

  it('starts a new burst after a pause above 60 ms', () => {
    const first = type_burst('999', 20);
    const step = reader_step(first.state, press('1'), first.at + 61);
    expect(step.burstStarted).toBe(true);
    expect(step.state).toMatchObject({ buffer: '1', maxGap: 0 });
    const near = reader_step(first.state, press('1'), first.at + 60);
    expect(near.burstStarted).toBe(false);
    expect(near.state).toMatchObject({ buffer: '9991', maxGap: 60 });
  });

  it.each<[string, Partial<ReaderKey>]>([
    ['Ctrl', { ctrlKey: true }],
    ['Alt', { altKey: true }],
    ['Meta', { metaKey: true }],
    ['auto-repeat', { repeat: true }],
  ])('lets a key with %s through without touching the burst', (_name, more) => {
    const { state, at } = type_burst('1234', 10);
    const step = reader_step(state, press('5', more), at + 10);
    expect(step.action.kind).toBe('pass');
    expect(step.state).toBe(state);
    expect(step.typed).toBe(false);
  });

  it('lets keys that type nothing through without touching the burst', () => {
    const { state, at } = type_burst('1234', 10);
    const step = reader_step(state, press('Shift', { code: 'ShiftLeft' }), at + 5);
    expect(step).toMatchObject({ action: { kind: 'pass' }, typed: false });
    expect(step.state).toBe(state);
  });
});

describe('choose_consumer', () => {
  const consumer = (name: string, more: Partial<ReaderConsumer> = {}): ReaderConsumer & { name: string } => ({ name, handler: () => undefined, ...more });
  const digits = (code: string) => /^\d+$/.test(code);

  it('takes the newest consumer first and fallbacks last', () => {
    const desk = consumer('desk', { fallback: true });
    const page = consumer('page', { accepts: digits });
    const later = consumer('later', { accepts: digits });
    const choice = choose_consumer([page, desk, later], '12345678', false);
    expect(choice).toEqual({ kind: 'take', consumer: later });
    expect(choose_consumer([page, desk], 'ABCDEFGH', false)).toEqual({ kind: 'take', consumer: desk });
  });

  it('serves only dialog consumers while a dialog is open', () => {
    const page = consumer('page');
    const dialog = consumer('dialog', { inDialog: true, accepts: digits });
    expect(choose_consumer([dialog, page], '12345678', true)).toEqual({ kind: 'take', consumer: dialog });
    expect(choose_consumer([dialog, page], '12345678', false)).toEqual({ kind: 'take', consumer: page });
  });

  it('discards a code under a dialog that only the page behind would take', () => {
    const desk = consumer('desk', { fallback: true, accepts: digits });
    expect(choose_consumer([desk], '12345678', true)).toEqual({ kind: 'discard' });
    expect(choose_consumer([desk], 'ABCDEFGH', true)).toEqual({ kind: 'none' });
    expect(choose_consumer([desk], 'ABCDEFGH', false)).toEqual({ kind: 'none' });
  });
});

describe('the window listener', () => {
  let stops: (() => void)[] = [];
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 });
  });
  afterEach(() => {
    stops.forEach((stop) => stop());
    stops = [];
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  /** Types into the focused field as a browser would: keydown first, then the character unless stopped. */
  function type_key(key: string, gap: number): KeyboardEvent {
    vi.advanceTimersByTime(gap);
    const event = new KeyboardEvent('keydown', { key, code: /^\d$/.test(key) ? `Digit${key}` : key, bubbles: true, cancelable: true });
    const target = document.activeElement ?? document.body;
    target.dispatchEvent(event);
    if (!event.defaultPrevented && key.length === 1 && target instanceof HTMLInputElement) target.value += key;
    return event;
  }

  function field() {
    const input = document.createElement('input');
    input.value = 'Sa';
    document.body.append(input);
    input.focus();
    return input;
  }

  it('hands a scan to the consumer, puts the field back and stops the Enter', () => {
    const input = field();
    const inputs = vi.fn();
    input.addEventListener('input', inputs);
    const handler = vi.fn();
    stops.push(add_reader_consumer({ handler, accepts: (code) => /^\d{10}$/.test(code) }));
    for (const digit of '0123456789') type_key(digit, 20);
    expect(input.value).toBe('Sa0123456789');
    const enter = type_key('Enter', 20);
    expect(handler).toHaveBeenCalledWith('0123456789', { maxGapMs: 20 });
    expect(input.value).toBe('Sa');
    expect(inputs).toHaveBeenCalledTimes(1);
    expect(enter.defaultPrevented).toBe(true);
  });

  it('takes a burst without Enter by silence and swallows the late Enter', () => {
    const input = field();
    const handler = vi.fn();
    stops.push(add_reader_consumer({ handler }));
    for (const digit of '87654321') type_key(digit, 20);
    vi.advanceTimersByTime(SILENCE_MS);
    expect(handler).toHaveBeenCalledWith('87654321', { maxGapMs: 20 });
    expect(input.value).toBe('Sa');
    expect(type_key('Enter', 200).defaultPrevented).toBe(true);
  });

  it('leaves a code nobody accepts in the field, and its Enter passes', () => {
    const input = field();
    const handler = vi.fn();
    stops.push(add_reader_consumer({ handler, accepts: () => false }));
    for (const digit of '12345678') type_key(digit, 20);
    vi.advanceTimersByTime(SILENCE_MS);
    expect(type_key('Enter', 100).defaultPrevented).toBe(false);
    expect(handler).not.toHaveBeenCalled();
    expect(input.value).toBe('Sa12345678');
  });

  it('discards a card under an open dialog that has no consumer, and removes it from the field', () => {
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.append(dialog);
    const input = field();
    const handler = vi.fn();
    stops.push(add_reader_consumer({ handler, fallback: true }));
    for (const digit of '0123456789') type_key(digit, 20);
    expect(type_key('Enter', 20).defaultPrevented).toBe(true);
    expect(handler).not.toHaveBeenCalled();
    expect(input.value).toBe('Sa');
  });

  it('leaves typing at a human pace alone', () => {
    const input = field();
    const handler = vi.fn();
    stops.push(add_reader_consumer({ handler }));
    for (const digit of '0123456789') type_key(digit, 90);
    expect(type_key('Enter', 90).defaultPrevented).toBe(false);
    expect(handler).not.toHaveBeenCalled();
    expect(input.value).toBe('Sa0123456789');
  });

  // Keys with explicit times on the fake clock: bursts of [text, ms between
  // its keys, ms before its Enter or null for none], each burst 200 ms after
  // the last. Scans reach the consumer and leave the field as it was;
  // typing stays in the field.
  it.each<[string, [string, number, number | null][], string[], string]>([
    ['a scan', [['0123456789', 15, 15]], ['0123456789'], 'Sa'],
    ["typing at a person's pace", [['Karima', 110, null]], [], 'SaKarima'],
    [
      'a scan right after a scan',
      [
        ['1111111111', 10, 10],
        ['2222222222', 10, 10],
      ],
      ['1111111111', '2222222222'],
      'Sa',
    ],
    [
      'a scan right after a scan, neither ended by Enter',
      [
        ['11111111', 10, null],
        ['22222222', 10, null],
      ],
      ['11111111', '22222222'],
      'Sa',
    ],
    ['a slow scanner (45 ms between keys)', [['613000000017', 45, 45]], ['613000000017'], 'Sa'],
    ['typing just slower than any scanner', [['613000000017', 61, 61]], [], 'Sa613000000017'],
  ])('%s', (_name, bursts, scans, left) => {
    const input = field();
    const handler = vi.fn();
    stops.push(add_reader_consumer({ handler }));
    for (const [text, gap, enter] of bursts) {
      [...text].forEach((char, i) => type_key(char, i === 0 ? Math.max(gap, 200) : gap));
      if (enter !== null) type_key('Enter', enter);
    }
    vi.advanceTimersByTime(SILENCE_MS);
    expect(handler.mock.calls.map(([code]) => code)).toEqual(scans);
    expect(input.value).toBe(left);
  });

  it('removes the listener with the last consumer', () => {
    const handler = vi.fn();
    const stop = add_reader_consumer({ handler });
    stop();
    field();
    for (const digit of '0123456789') type_key(digit, 20);
    type_key('Enter', 20);
    expect(handler).not.toHaveBeenCalled();
  });
});
