import { key_to_char } from './keys';

/** A pause longer than this starts a new burst. */
export const BURST_GAP_MS = 60;
/** A long code: at least this many characters, no pause above BURST_GAP_MS. */
export const LONG_CODE_LENGTH = 8;
/** A short code: at least this many characters, no pause above SHORT_CODE_GAP_MS. */
export const SHORT_CODE_LENGTH = 4;
export const SHORT_CODE_GAP_MS = 35;
/** Silence after which a burst that ended without Enter or Tab is taken. */
export const SILENCE_MS = 120;
/** An Enter or Tab this soon after a burst taken by silence belongs to it. */
export const TRAILING_KEY_MS = 400;

export type ReaderState = {
  buffer: string;
  /** Time of the last character (ms, the key event's time stamp). */
  lastAt: number;
  /** The largest pause inside the burst (ms). */
  maxGap: number;
  /** When the silence timer last took a scan, or null. */
  flushedAt: number | null;
};

export const initial_reader_state = (): ReaderState => ({ buffer: '', lastAt: Number.NEGATIVE_INFINITY, maxGap: 0, flushedAt: null });

export type ReaderKey = {
  key: string;
  code: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  repeat: boolean;
};

export type Scan = { code: string; maxGap: number };

/**
 * What the window layer does with the key: let it through, stop it, or hand
 * a scan to the consumers (`byKey`: the scan was ended by this Enter or Tab,
 * which is stopped when the scan is consumed).
 */
export type ReaderAction = { kind: 'pass' } | { kind: 'swallow' } | { kind: 'scan'; scan: Scan; byKey: boolean };

export type StepResult = {
  state: ReaderState;
  action: ReaderAction;
  /** This key started a new burst (the window layer remembers the focused field). */
  burstStarted: boolean;
  /** This key typed a character (the silence timer starts again). */
  typed: boolean;
};

const PASS: ReaderAction = { kind: 'pass' };

function is_scan(length: number, gap: number): boolean {
  return (length >= LONG_CODE_LENGTH && gap <= BURST_GAP_MS) || (length >= SHORT_CODE_LENGTH && gap <= SHORT_CODE_GAP_MS);
}

/** One keydown at time `now` (ms). Pure: the state in, the next state and what to do out. */
export function reader_step(state: ReaderState, key: ReaderKey, now: number): StepResult {
  const result = (next: ReaderState, action: ReaderAction, burstStarted = false, typed = false): StepResult => ({
    state: next,
    action,
    burstStarted,
    typed,
  });
  if (key.ctrlKey || key.altKey || key.metaKey) return result(state, PASS);
  if (key.key === 'Enter' || key.key === 'Tab') {
    if (state.flushedAt !== null && now - state.flushedAt <= TRAILING_KEY_MS) {
      return result({ ...state, flushedAt: null }, { kind: 'swallow' });
    }
    const gap = Math.max(state.maxGap, now - state.lastAt);
    const code = state.buffer;
    const reset = initial_reader_state();
    if (is_scan(code.length, gap)) return result(reset, { kind: 'scan', scan: { code, maxGap: gap }, byKey: true });
    return result(reset, PASS);
  }
  if (key.repeat) return result(state, PASS);
  const char = key_to_char(key);
  if (char === null) return result(state, PASS);
  const pause = now - state.lastAt;
  if (pause > BURST_GAP_MS) {
    return result({ buffer: char, lastAt: now, maxGap: 0, flushedAt: null }, PASS, true, true);
  }
  return result({ buffer: state.buffer + char, lastAt: now, maxGap: Math.max(state.maxGap, pause), flushedAt: null }, PASS, false, true);
}

/**
 * The silence timer fired at `now`: a long burst without Enter or Tab is
 * taken as a scan and the moment is marked, so that a late Enter or Tab
 * from the reader is swallowed.
 */
export function silence_step(state: ReaderState, now: number): { state: ReaderState; scan: Scan | null } {
  if (state.buffer.length >= LONG_CODE_LENGTH && state.maxGap <= BURST_GAP_MS) {
    return { state: { ...initial_reader_state(), flushedAt: now }, scan: { code: state.buffer, maxGap: state.maxGap } };
  }
  return { state, scan: null };
}

export type ReaderConsumer = {
  handler(code: string, details: { maxGapMs: number }): void;
  /** A test of a typed code; absent takes everything. */
  accepts?(code: string): boolean;
  /** Serves while a dialog is open (and only then). */
  inDialog?: boolean;
  /** Served only when no other consumer takes the code. */
  fallback?: boolean;
};

const accepts = (consumer: ReaderConsumer, code: string) => (consumer.accepts ? consumer.accepts(code) : true);

/**
 * Who takes a scan: the newest consumers first, those without `fallback`
 * before those with it; the first whose `inDialog` matches the dialog state
 * and that accepts the code. With a dialog open, a code that only a page
 * consumer behind it would accept is discarded rather than handed to it.
 */
export function choose_consumer(
  consumers: readonly ReaderConsumer[],
  code: string,
  dialogOpen: boolean,
): { kind: 'take'; consumer: ReaderConsumer } | { kind: 'discard' } | { kind: 'none' } {
  const newest_first = [...consumers].reverse();
  const ordered = [...newest_first.filter((c) => !c.fallback), ...newest_first.filter((c) => c.fallback)];
  const taker = ordered.find((c) => Boolean(c.inDialog) === dialogOpen && accepts(c, code));
  if (taker) return { kind: 'take', consumer: taker };
  if (dialogOpen && ordered.some((c) => accepts(c, code))) return { kind: 'discard' };
  return { kind: 'none' };
}

// ---- The window layer: one capturing keydown listener for all consumers. ----

type Field = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

const consumers: ReaderConsumer[] = [];
let state = initial_reader_state();
let timer: ReturnType<typeof setTimeout> | null = null;
let remembered: { field: Field; value: string } | null = null;

function clear_timer() {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function focused_field(): Field | null {
  const active = document.activeElement;
  if (active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement || active instanceof HTMLSelectElement) return active;
  return null;
}

/** Puts back the value the focused field had before the reader typed into it. */
function restore_field() {
  const kept = remembered;
  remembered = null;
  if (!kept || document.activeElement !== kept.field || kept.field.value === kept.value) return;
  const { field, value } = kept;
  // React tracks the value it last set; the native setter plus a bubbling
  // event makes it see the change as the user's.
  const prototype = Object.getPrototypeOf(field) as object;
  const setter = Object.getOwnPropertyDescriptor(prototype, 'value')?.set;
  if (setter) setter.call(field, value);
  else field.value = value;
  field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
}

/** Hands a scan out; true when it was consumed (taken, or discarded under a dialog). */
function hand_out(scan: Scan): boolean {
  const choice = choose_consumer(consumers, scan.code, document.querySelector('[role="dialog"]') !== null);
  if (choice.kind === 'none') return false;
  restore_field();
  if (choice.kind === 'take') choice.consumer.handler(scan.code, { maxGapMs: scan.maxGap });
  return true;
}

function on_silence() {
  timer = null;
  const at = state.lastAt + SILENCE_MS;
  const fired = silence_step(state, at);
  state = fired.state;
  if (fired.scan && !hand_out(fired.scan)) state = { ...state, flushedAt: null };
}

function on_keydown(event: KeyboardEvent) {
  clear_timer();
  const step = reader_step(state, event, event.timeStamp);
  state = step.state;
  if (step.burstStarted) {
    const field = focused_field();
    remembered = field ? { field, value: field.value } : null;
  }
  if (step.action.kind === 'swallow') {
    event.preventDefault();
    event.stopImmediatePropagation();
  } else if (step.action.kind === 'scan') {
    if (hand_out(step.action.scan) && step.action.byKey) {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
  }
  if (step.typed) timer = setTimeout(on_silence, SILENCE_MS);
}

/**
 * Registers a consumer of typed bursts; the returned function removes it.
 * The window listener lives while at least one consumer is registered.
 */
export function add_reader_consumer(consumer: ReaderConsumer): () => void {
  if (consumers.length === 0) window.addEventListener('keydown', on_keydown, true);
  consumers.push(consumer);
  return () => {
    const index = consumers.indexOf(consumer);
    if (index < 0) return;
    consumers.splice(index, 1);
    if (consumers.length === 0) {
      window.removeEventListener('keydown', on_keydown, true);
      clear_timer();
      state = initial_reader_state();
      remembered = null;
    }
  };
}
