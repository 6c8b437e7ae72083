import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { class_join } from '@/lib/class-join';

/** The drawer's state at the top of its card: a round icon, the state as a heading and a line under it. */
export function DrawerState({ icon: Icon, open, title, children }: { icon: LucideIcon; open: boolean; title: string; children: ReactNode }) {
  return (
    <div className="flex items-start gap-3">
      <span className={class_join('inline-flex size-10 shrink-0 items-center justify-center rounded-full', open ? 'bg-success/15 text-success' : 'bg-subtle text-muted')}>
        <Icon className="size-5" aria-hidden />
      </span>
      <div className="min-w-0">
        <h2 className="text-lg font-semibold text-fg">{title}</h2>
        <p className="text-sm text-muted">{children}</p>
      </div>
    </div>
  );
}
