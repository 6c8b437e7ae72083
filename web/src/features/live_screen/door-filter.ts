import { useEffect, useState } from 'react';
import type { Gate } from '@/lib/gates';
import type { LiveEvent } from './types';

/** The doors a screen window shows; null = every door. */
export type DoorFilter = { gates: string[]; terminals: string[]; others: boolean };

export const LIVE_DOORS_EVENT = 'corvel-live-doors';

/** Check-ins that no door of this PC let in: the member's phone, the desk's roll call, a terminal or card seen elsewhere. */
const DOORLESS_METHODS = new Set(['drop_in', 'button', 'geofence', 'roll_call', 'gym_qr', 'biometric', 'nfc']);

export const doors_key = (gymId: string, n: number) => `corvel.liveDoors.${gymId}.screen${n}`;

function string_list(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

export function read_door_filter(gymId: string, n: number): DoorFilter | null {
  try {
    const raw = localStorage.getItem(doors_key(gymId, n));
    if (!raw) return null;
    const parsed = JSON.parse(raw) as Record<string, unknown> | null;
    if (!parsed || typeof parsed !== 'object') return null;
    return { gates: string_list(parsed.gates), terminals: string_list(parsed.terminals), others: parsed.others === true };
  } catch {
    return null;
  }
}

/** Saves a screen's doors; a choice with nothing selected is every door again. */
export function write_door_filter(gymId: string, n: number, filter: DoorFilter | null): void {
  const empty = !filter || (filter.gates.length === 0 && filter.terminals.length === 0 && !filter.others);
  try {
    if (empty) localStorage.removeItem(doors_key(gymId, n));
    else localStorage.setItem(doors_key(gymId, n), JSON.stringify(filter));
  } catch {
    // Storage unavailable: the choice lasts until the page reloads.
  }
  window.dispatchEvent(new CustomEvent(LIVE_DOORS_EVENT, { detail: { gymId, n } }));
}

/** A screen's doors, kept up to date when they change here or in another window. */
export function use_door_filter(gymId: string, n: number): [DoorFilter | null, (filter: DoorFilter | null) => void] {
  const [filter, set_filter] = useState(() => read_door_filter(gymId, n));
  useEffect(() => {
    const reload = () => set_filter(read_door_filter(gymId, n));
    reload();
    window.addEventListener(LIVE_DOORS_EVENT, reload);
    window.addEventListener('storage', reload);
    return () => {
      window.removeEventListener(LIVE_DOORS_EVENT, reload);
      window.removeEventListener('storage', reload);
    };
  }, [gymId, n]);
  return [filter, (next) => write_door_filter(gymId, n, next)];
}

/** Gates that take member cards themselves never open for a terminal. */
function reads_cards(gate: Gate): boolean {
  return gate.driver.kind === 'c3' || gate.driver.kind === 'web_box';
}

/** The gym's gates that let this event's person in. */
export function gates_serving(event: LiveEvent, gates: Gate[]): string[] {
  const door = event.door ?? '';
  if (door.startsWith('gate:')) return [door.slice('gate:'.length)];
  if (door.startsWith('terminal:')) {
    const serial = door.slice('terminal:'.length);
    return gates.filter((g) => !reads_cards(g) && (g.fingerprint === 'all' || g.fingerprint === serial)).map((g) => g.id);
  }
  if (event.drop_in || DOORLESS_METHODS.has(event.method)) return [];
  return gates.filter((g) => g.desk).map((g) => g.id);
}

/** Whether a screen with these doors shows the event. */
export function shows_on_screen(event: LiveEvent, filter: DoorFilter | null, gates: Gate[]): boolean {
  if (!filter) return true;
  const door = event.door ?? '';
  if (door.startsWith('terminal:') && filter.terminals.includes(door.slice('terminal:'.length))) return true;
  const serving = gates_serving(event, gates);
  if (serving.length > 0) return serving.some((id) => filter.gates.includes(id));
  return filter.others;
}
