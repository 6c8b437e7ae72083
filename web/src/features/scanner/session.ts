import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { play_checkin_tone, type CheckinResult, type MemberRef } from '@/lib/checkin';
import { use_door } from '@/lib/door';
import { error_text } from '@/lib/errors';

/** The same code read again this soon is the same check-in. */
export const SAME_CODE_MS = 4000;
/** How long the last result stays in view (a newer one starts the time again). */
export const RESULT_SHOWN_MS = 8000;
export const RECENT_LIMIT = 12;

export type RecentCheckin = { key: number; result: CheckinResult };
export type LastCode = { text: string; at: number };

/** Whether a read code is the one just taken, within the same-code time. */
export function is_repeat(last: LastCode | null, text: string, now: number): boolean {
  return last !== null && last.text === text && now - last.at < SAME_CODE_MS;
}

/** The recent list with a new result in front, when it names a member or waits to be sent. */
export function with_recent(list: RecentCheckin[], entry: RecentCheckin): RecentCheckin[] {
  if (!entry.result.member && entry.result.status !== 'queued') return list;
  return [entry, ...list].slice(0, RECENT_LIMIT);
}

/**
 * One visit of the check-in page: the last result and its time in view, the
 * recent check-ins and the last code read. All of it ends with the page.
 */
export function use_scan_session(gymId: string) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { checkin_badge, checkin_manual, checkin_scan } = use_door();
  const [last, setLast] = useState<CheckinResult | null>(null);
  const [recent, setRecent] = useState<RecentCheckin[]>([]);
  const [running, setRunning] = useState(0);
  const last_code = useRef<LastCode | null>(null);
  const hide_timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const counter = useRef(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (hide_timer.current !== null) clearTimeout(hide_timer.current);
    };
  }, []);

  function take(result: CheckinResult) {
    if (!mounted.current) return;
    setLast(result);
    if (hide_timer.current !== null) clearTimeout(hide_timer.current);
    hide_timer.current = setTimeout(() => setLast(null), RESULT_SHOWN_MS);
    setRecent((list) => with_recent(list, { key: ++counter.current, result }));
    void play_checkin_tone(result.status);
    void client.invalidateQueries({ queryKey: ['attendance', gymId] });
  }

  async function run(send: () => Promise<CheckinResult>, failure: (error: unknown) => string) {
    setRunning((n) => n + 1);
    try {
      take(await send());
    } catch (error) {
      void play_checkin_tone('denied');
      toast.error(failure(error));
    } finally {
      if (mounted.current) setRunning((n) => n - 1);
    }
  }

  /** A code from the camera or the handheld scanner. */
  function scan(raw: string) {
    const text = raw.trim();
    if (!text) return;
    const now = Date.now();
    if (is_repeat(last_code.current, text, now)) return;
    last_code.current = { text, at: now };
    void run(() => checkin_scan(gymId, text), error_text);
  }

  /** A member picked in the search. */
  function manual(member: MemberRef) {
    void run(() => checkin_manual(gymId, member), error_text);
  }

  /** A card swiped on the desk's reader: the desk's gates open when the member is let in. */
  function badge(number: string) {
    void run(
      () => checkin_badge(gymId, number, { kind: 'desk' }),
      (error) => t('cardReader.failed', { card: number, error: error_text(error) }),
    );
  }

  return { last, recent, busy: running > 0, scan, manual, badge };
}
