import { Check } from 'lucide-react';
import type { ReactNode } from 'react';
import { class_join } from '@/lib/class-join';

/** An on/off choice shown as a pill; assistive technology hears it as a pressed button. */
export function ToggleChip({ on, onChange, children }: { on: boolean; onChange(on: boolean): void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={() => onChange(!on)}
      className={class_join(
        'inline-flex h-8 items-center gap-1.5 rounded-full border px-3 text-sm font-medium transition-colors',
        on ? 'border-primary bg-primary/20 text-fg' : 'border-line text-muted hover:bg-subtle',
      )}
    >
      {on && <Check className="size-3.5" aria-hidden />}
      {children}
    </button>
  );
}
