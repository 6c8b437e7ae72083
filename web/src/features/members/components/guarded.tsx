import type { ReactNode } from 'react';

/**
 * A control the editor rule turns off, wrapped so that its reason still shows
 * as a tooltip (a disabled button itself gets no pointer events).
 */
export function Guarded({ reason, children }: { reason: string | null; children: ReactNode }) {
  return reason ? (
    <span title={reason} className="inline-flex">
      {children}
    </span>
  ) : (
    <>{children}</>
  );
}
