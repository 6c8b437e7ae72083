import type { ReactNode } from 'react';
import { DoorContext, use_door, type DoorEntries } from '@/lib/door';

/** The door flow around `children` with some entry points replaced (the others stay as provided). */
export function DoorStandIn({ door, children }: { door: Partial<DoorEntries>; children: ReactNode }) {
  const provided = use_door();
  return <DoorContext.Provider value={{ ...provided, ...door }}>{children}</DoorContext.Provider>;
}

/** A render wrapper with the given door entry points. */
export const door_wrapper =
  (door: Partial<DoorEntries>) =>
  ({ children }: { children: ReactNode }) => <DoorStandIn door={door}>{children}</DoorStandIn>;
