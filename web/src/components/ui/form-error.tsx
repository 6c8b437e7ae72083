import { useEffect, useRef } from 'react';
import { UserText } from './user-text';

/**
 * A failure of the whole form (not of one field), shown above it. Each new
 * message is scrolled into view and focused, so that it is seen and read out
 * even when the form was sent from below the fold.
 */
export function FormError({ message }: { message: string | null }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = box.current;
    if (!message || !element) return;
    element.scrollIntoView?.({ block: 'nearest' });
    element.focus({ preventScroll: true });
  }, [message]);
  if (!message) return null;
  return (
    <div ref={box} role="alert" tabIndex={-1} className="mb-4 scroll-mt-4 rounded-lg border border-danger/40 bg-danger/10 px-3 py-2 text-sm text-danger">
      <UserText>{message}</UserText>
    </div>
  );
}
