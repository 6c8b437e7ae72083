import { act } from '@testing-library/react';
import { vi } from 'vitest';

/**
 * A USB card reader or barcode scanner, which types like a keyboard: the
 * characters as a quick burst of key presses, then Enter, on `target` (the
 * window unless given). Key i carries the time stamp first + i × `gap` ms,
 * on the page's own event clock, so that the burst reads the same however
 * busy the machine is; with `gap`, fake timers also move on that many ms
 * before each key, as the reader's own pace does.
 */
export function reader_swipe(text: string, { target = window as EventTarget, gap = 0 } = {}): void {
  let first: number | null = null;
  [...text, 'Enter'].forEach((key, i) => {
    if (gap > 0) vi.advanceTimersByTime(gap);
    const code = key === 'Enter' ? 'Enter' : /\d/.test(key) ? `Digit${key}` : `Key${key.toUpperCase()}`;
    const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true });
    first ??= event.timeStamp;
    Object.defineProperty(event, 'timeStamp', { value: first + i * gap });
    target.dispatchEvent(event);
  });
}

/** A barcode scanner typing `code` into whatever has the focus, and what the page renders from it. */
export function scanner_types(code: string): void {
  act(() => reader_swipe(code, { target: document.activeElement ?? window }));
}
