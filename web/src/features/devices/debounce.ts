import { useEffect, useState } from 'react';

export const SEARCH_DELAY_MS = 250;

/** The value once it has stayed the same for `delay` ms. */
export function use_debounced<T>(value: T, delay = SEARCH_DELAY_MS): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}
