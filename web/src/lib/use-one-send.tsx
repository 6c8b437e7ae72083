import { useRef, useState } from 'react';
import { toast } from 'sonner';
import { UserText } from '@/components/ui/user-text';
import { error_text } from '@/lib/errors';

/**
 * Sends one write at a time from a dialog: a second click or Enter while the
 * first is on its way does nothing. A failure is shown as an error toast and
 * answers null; `busy` is true while the write is on its way.
 */
export function use_one_send() {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  async function send<T>(work: () => Promise<T>): Promise<{ answer: T } | null> {
    if (running.current) return null;
    running.current = true;
    setBusy(true);
    try {
      return { answer: await work() };
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
      return null;
    } finally {
      running.current = false;
      setBusy(false);
    }
  }
  return { busy, send };
}
