import { vi } from 'vitest';

/**
 * A USB card reader, which types like a keyboard: the digits of a card as a
 * quick burst of key presses, then Enter, on `target` (the window unless
 * given). With `gap`, fake timers move on that many ms before each key, as
 * the reader's own pace does.
 */
export function reader_swipe(text: string, { target = window as EventTarget, gap = 0 } = {}): void {
  for (const key of [...text, 'Enter']) {
    if (gap > 0) vi.advanceTimersByTime(gap);
    target.dispatchEvent(new KeyboardEvent('keydown', { key, code: key === 'Enter' ? 'Enter' : `Digit${key}`, bubbles: true, cancelable: true }));
  }
}
