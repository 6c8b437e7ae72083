import type { TFunction } from 'i18next';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import type { DeviceAlert } from './api';

const REFUSED_TOAST_MS = 15_000;
const UNKNOWN_TOAST_MS = 30_000;

/** Who scanned: the member, else the name on the terminal, else "#" and their number there. */
export function alert_person(alert: DeviceAlert): string {
  return alert.member?.full_name || alert.device_user_name?.trim() || `#${alert.pin}`;
}

function alert_toast(t: TFunction, alert: DeviceAlert, register: (alert: DeviceAlert) => void): void {
  const name = alert_person(alert);
  if (alert.result === 'denied') {
    toast.error(t('devices.alerts.newRefused', { name, reason: alert.message ?? '' }), { duration: REFUSED_TOAST_MS });
  } else {
    toast.warning(t('devices.alerts.newUnknown', { name }), {
      duration: UNKNOWN_TOAST_MS,
      action: { label: t('devices.alerts.register'), onClick: () => register(alert) },
    });
  }
}

type Watch = { day: string; since: number; seen: Set<string> | null };

/**
 * Toasts the fingerprint scans that arrive while the desk watches today.
 * The first answer fetched for a day gives the scans already there: they are
 * taken as seen. Every later answer toasts the scans not seen yet. A change of
 * day starts over; answers fetched before it (the cache of an earlier visit)
 * are not that first answer, and past days never toast.
 */
export function use_alert_toasts(
  day: string,
  is_today: boolean,
  answer: { alerts: DeviceAlert[]; fetched_at: number } | null,
  register: (alert: DeviceAlert) => void,
): void {
  const { t } = useTranslation();
  const watch = useRef<Watch | null>(null);
  const register_ref = useRef(register);
  register_ref.current = register;

  useEffect(() => {
    if (watch.current?.day !== day) watch.current = { day, since: Date.now(), seen: null };
  }, [day]);

  useEffect(() => {
    const current = watch.current;
    if (!current || current.day !== day || !answer || answer.fetched_at < current.since) return;
    const ids = answer.alerts.map((alert) => String(alert.id));
    if (!current.seen) {
      current.seen = new Set(ids);
      return;
    }
    for (const alert of answer.alerts) {
      const id = String(alert.id);
      if (current.seen.has(id)) continue;
      current.seen.add(id);
      if (is_today) alert_toast(t, alert, (a) => register_ref.current(a));
    }
  }, [day, is_today, answer, t]);
}
