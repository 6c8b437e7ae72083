import { useQuery } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { play_checkin_tone } from '@/lib/checkin';
import type { Gate } from '@/lib/gates';
import { live_query } from './api';
import { use_arrivals } from './arrivals';
import { shows_on_screen, type DoorFilter } from './door-filter';
import { merge_live } from './merge';
import { hero_remaining, sound_status } from './rules';
import type { LiveEvent, LiveList } from './types';

const EMPTY: LiveList = { today: { total: 0 }, events: [] };
const CLOCK_EVERY_MS = 10_000;
const HERO_TICK_MS = 1_000;

/** The current time, renewed every `every` ms. */
export function use_now(every = CLOCK_EVERY_MS): number {
  const [now, set_now] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => set_now(Date.now()), every);
    return () => window.clearInterval(timer);
  }, [every]);
  return now;
}

/** Keeps the screen from sleeping while the page shows; refused or unsupported locks are ignored. */
export function use_wake_lock(): void {
  useEffect(() => {
    let lock: { release(): Promise<void> } | null = null;
    let gone = false;
    const request = async () => {
      try {
        const wake = (navigator as Navigator & { wakeLock?: { request(type: 'screen'): Promise<{ release(): Promise<void> }> } }).wakeLock;
        if (!wake || document.visibilityState !== 'visible') return;
        const next = await wake.request('screen');
        if (gone) void next.release().catch(() => undefined);
        else lock = next;
      } catch {
        // No lock: the screen may dim.
      }
    };
    // The browser drops the lock when the page is hidden: take it again on return.
    const on_visible = () => void request();
    void request();
    document.addEventListener('visibilitychange', on_visible);
    return () => {
      gone = true;
      document.removeEventListener('visibilitychange', on_visible);
      void lock?.release().catch(() => undefined);
    };
  }, []);
}

/** The newest event while its minute lasts, with the part of the minute left (0..1). */
export function use_hero(newest: LiveEvent | null): { hero: LiveEvent | null; left: number } {
  const [now, set_now] = useState(() => Date.now());
  const remaining = hero_remaining(newest, now);
  const active = remaining > 0;
  const key = newest?.key;
  // A new newest event starts its own minute; the tick runs only while a hero shows.
  useEffect(() => set_now(Date.now()), [key]);
  useEffect(() => {
    if (!active) return;
    const timer = window.setInterval(() => set_now(Date.now()), HERO_TICK_MS);
    return () => window.clearInterval(timer);
  }, [active, key]);
  return remaining > 0 ? { hero: newest, left: remaining / 60_000 } : { hero: null, left: 0 };
}

type BoardOptions = { filter: DoorFilter | null; gates: Gate[]; sound: boolean };

/** What a live screen shows: the server's list with this PC's arrivals, filtered to the screen's doors, and the sound of each new arrival. */
export function use_live_board(gymId: string, { filter, gates, sound }: BoardOptions) {
  const query = useQuery(live_query(gymId));
  const arrivals = use_arrivals(gymId);
  const merged = useMemo(() => merge_live(query.data ?? EMPTY, arrivals), [query.data, arrivals]);
  const events = useMemo(() => (filter ? merged.events.filter((e) => shows_on_screen(e, filter, gates)) : merged.events), [merged, filter, gates]);
  const newest = events[0] ?? null;
  const loaded = query.data !== undefined;

  // The first list only sets the scene; each new newest event afterwards sounds once.
  const last_key = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (!loaded) return;
    const key = newest?.key ?? null;
    if (last_key.current === undefined) {
      last_key.current = key;
      return;
    }
    if (key === last_key.current) return;
    last_key.current = key;
    if (newest && sound) void play_checkin_tone(sound_status(newest)).catch(() => undefined);
  }, [loaded, newest, sound]);

  const { hero, left } = use_hero(newest);
  return {
    total: merged.today.total,
    events,
    hero,
    heroLeft: left,
    loaded,
    failing: query.isError,
    reload: () => void query.refetch(),
  };
}
