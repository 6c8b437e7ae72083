import { useCallback, useEffect, useState, type RefObject } from 'react';
import { is_desktop } from '@/lib/desktop/shell';
import { is_window_fullscreen, set_window_fullscreen } from '@/lib/desktop/windows';

/** The browser's full screen of one element (the page's container). */
export function use_element_fullscreen(target: RefObject<HTMLElement | null>): [boolean, () => void] {
  const [on, set_on] = useState(() => Boolean(document.fullscreenElement));
  useEffect(() => {
    const update = () => set_on(Boolean(document.fullscreenElement));
    document.addEventListener('fullscreenchange', update);
    return () => document.removeEventListener('fullscreenchange', update);
  }, []);
  const toggle = useCallback(() => {
    const run = document.fullscreenElement ? document.exitFullscreen() : target.current?.requestFullscreen();
    void Promise.resolve(run).catch(() => undefined);
  }, [target]);
  return [on, toggle];
}

/** Leaves the browser's full screen, if any; failures are ignored. */
export async function leave_fullscreen(): Promise<void> {
  try {
    if (is_desktop && (await is_window_fullscreen())) await set_window_fullscreen(false);
    else if (document.fullscreenElement) await document.exitFullscreen();
  } catch {
    // Stays as it is.
  }
}

/** The desktop window's own full screen, or the document's in a browser; `changed` runs after each switch. */
export function use_window_fullscreen(changed?: (on: boolean) => void): [boolean, (on?: boolean) => Promise<void>] {
  const [on, set_on] = useState(false);
  useEffect(() => {
    let gone = false;
    is_window_fullscreen()
      .then((value) => !gone && set_on(value))
      .catch(() => undefined);
    const update = () => set_on(Boolean(document.fullscreenElement));
    if (!is_desktop) document.addEventListener('fullscreenchange', update);
    return () => {
      gone = true;
      document.removeEventListener('fullscreenchange', update);
    };
  }, []);
  const set = useCallback(
    async (value?: boolean) => {
      try {
        const next = value ?? !(await is_window_fullscreen());
        await set_window_fullscreen(next);
        const now = await is_window_fullscreen();
        set_on(now);
        changed?.(now);
      } catch {
        // The window keeps its size.
      }
    },
    [changed],
  );
  return [on, set];
}

/** True after `ms` without mouse, key or touch input while `active`. */
export function use_idle(active: boolean, ms = 4_000): boolean {
  const [idle, set_idle] = useState(false);
  useEffect(() => {
    if (!active) {
      set_idle(false);
      return;
    }
    let timer = window.setTimeout(() => set_idle(true), ms);
    const wake = () => {
      set_idle(false);
      window.clearTimeout(timer);
      timer = window.setTimeout(() => set_idle(true), ms);
    };
    const events = ['mousemove', 'mousedown', 'keydown', 'touchstart', 'wheel'] as const;
    for (const name of events) window.addEventListener(name, wake, { passive: true });
    return () => {
      window.clearTimeout(timer);
      for (const name of events) window.removeEventListener(name, wake);
    };
  }, [active, ms]);
  return idle;
}
