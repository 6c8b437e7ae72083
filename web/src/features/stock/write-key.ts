import { useCallback, useRef } from 'react';
import { new_uuid } from '@/lib/device-id';

/**
 * An idempotency key that follows the body: a retry of the same body reuses
 * its key (the server answers from its record of the first try), a changed
 * body after a failure gets a new one (the server refuses a key reused with
 * another body). `done` forgets the key after a success.
 */
export function use_write_key(): { key_for(body: unknown): string; done(): void } {
  const last = useRef<{ body: string; key: string } | null>(null);
  const key_for = useCallback((body: unknown) => {
    const text = JSON.stringify(body);
    if (last.current?.body !== text) last.current = { body: text, key: new_uuid() };
    return last.current.key;
  }, []);
  const done = useCallback(() => {
    last.current = null;
  }, []);
  return { key_for, done };
}
