import { useEffect, useRef, useState, type ReactNode } from 'react';
import { class_join } from '@/lib/class-join';

export const HOLD_MS = 2_000;
const STEP_MS = 50;

type HoldButtonProps = {
  onHeld(): void;
  children: ReactNode;
  /** Read out with the button's text: that it must be held. */
  hint?: string;
  className?: string;
};

/**
 * A button that acts only after being held down for two seconds, with the
 * progress filling it, so that a passing tap does nothing (the entrance
 * kiosk's way back to the staff pages). Enter or Space held work too.
 */
export function HoldButton({ onHeld, children, hint, className }: HoldButtonProps) {
  const [held, set_held] = useState(0);
  const timer = useRef<number | null>(null);
  const started = useRef(0);

  const stop = () => {
    if (timer.current !== null) window.clearInterval(timer.current);
    timer.current = null;
    set_held(0);
  };
  const start = () => {
    if (timer.current !== null) return;
    started.current = Date.now();
    timer.current = window.setInterval(() => {
      const done = Math.min(1, (Date.now() - started.current) / HOLD_MS);
      set_held(done);
      if (done >= 1) {
        stop();
        onHeld();
      }
    }, STEP_MS);
  };
  useEffect(() => stop, []);

  return (
    <button
      type="button"
      aria-description={hint}
      title={hint}
      onPointerDown={start}
      onPointerUp={stop}
      onPointerLeave={stop}
      onPointerCancel={stop}
      onContextMenu={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          start();
        }
      }}
      onKeyUp={(event) => {
        if (event.key === 'Enter' || event.key === ' ') stop();
      }}
      onBlur={stop}
      className={class_join('relative overflow-hidden rounded-lg border border-white/30 px-3 py-2 text-sm text-white select-none', className)}
    >
      <span className="absolute inset-y-0 start-0 bg-white/25" style={{ width: `${Math.round(held * 100)}%` }} aria-hidden />
      <span className="relative">{children}</span>
    </button>
  );
}
