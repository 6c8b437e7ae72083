import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { exit_opening, open_gate, report_open_failure, type Gate } from '@/lib/gates';

export type Way = 'in' | 'out';

/**
 * Opens gates from buttons: each opening is tracked on its own so that only
 * the button pressed shows progress, and its outcome is a toast naming the
 * gate. A gate without a way out is never opened for one.
 */
export function use_opening() {
  const { t } = useTranslation();
  const [running, setRunning] = useState<ReadonlySet<string>>(new Set());

  const key = (gate: Gate, way: Way) => `${gate.id}:${way}`;

  async function open(gate: Gate, way: Way = 'in'): Promise<void> {
    const target = way === 'out' ? exit_opening(gate) : gate;
    if (!target) return;
    const id = key(gate, way);
    setRunning((current) => new Set(current).add(id));
    try {
      await open_gate(target);
      toast.success(t(way === 'out' ? 'devices.gates.openedExit' : 'devices.gates.opened', { name: gate.name }));
    } catch (error) {
      report_open_failure(gate, error);
    } finally {
      setRunning((current) => {
        const next = new Set(current);
        next.delete(id);
        return next;
      });
    }
  }

  return { open, is_opening: (gate: Gate, way: Way = 'in') => running.has(key(gate, way)) };
}
