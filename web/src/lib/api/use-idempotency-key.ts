import { useCallback, useRef } from 'react';
import { new_uuid } from '../device-id';

/**
 * One idempotency key for a dialog's write: the same key for every try until
 * `renew` is called after a success (or when the dialog opens again), so a
 * retry after a time-out is answered from the server's record of the first
 * request instead of being made twice.
 */
export function use_idempotency_key(): { key: () => string; renew: () => void } {
  const current = useRef<string | null>(null);
  const key = useCallback(() => (current.current ??= new_uuid()), []);
  const renew = useCallback(() => {
    current.current = null;
  }, []);
  return { key, renew };
}
