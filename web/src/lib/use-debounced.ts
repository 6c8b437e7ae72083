import { useEffect, useState } from 'react';

/** The value once it has stayed the same for `delay` ms (searches sent after the last keystroke). */
export function use_debounced<T>(value: T, delay: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}
