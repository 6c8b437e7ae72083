import { useTranslation } from 'react-i18next';
import { Badge, UserText } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { relative_time } from '@/lib/format';
import type { Device } from '@/lib/devices';
import { fingerprint_fill } from '../usage';

/** Online, or when the terminal was last heard from, or never. */
export function OnlineBadge({ device }: { device: Pick<Device, 'is_online' | 'last_seen_at'> }) {
  const { t } = useTranslation();
  if (device.is_online) return <Badge tone="success">{t('devices.online')}</Badge>;
  if (device.last_seen_at) return <Badge>{t('devices.lastSeen', { time: relative_time(device.last_seen_at) })}</Badge>;
  return <Badge>{t('devices.neverSeen')}</Badge>;
}

/** Where the terminal stands and which way it lets people through. */
export function DoorBadge({ device }: { device: Pick<Device, 'section_id' | 'section_name' | 'direction'> }) {
  const { t } = useTranslation();
  const way = t(device.direction === 'out' ? 'door.out' : 'door.in');
  return (
    <Badge tone="primary">
      {device.section_id ? device.section_name ? <UserText>{device.section_name}</UserText> : t('door.section') : t('door.mainEntrance')}
      {` · ${way}`}
    </Badge>
  );
}

const BAR: Record<string, string> = { normal: 'bg-primary', warning: 'bg-warning', danger: 'bg-danger' };

/**
 * "1,200 / 3,000" fingerprints, with a bar of the filled memory when the
 * capacity is known; near the end it turns orange, then red with a warning.
 */
export function FingerprintUsage({ count, capacity }: { count: number | null | undefined; capacity: number | null | undefined }) {
  const { t } = useTranslation();
  const known = count !== null && count !== undefined;
  const fill = fingerprint_fill(count, capacity);
  const text = !known ? '—' : capacity ? `${count} / ${capacity}` : String(count);
  return (
    <div className="flex min-w-0 flex-col gap-1">
      <span className="text-sm tabular-nums text-fg" dir="ltr">
        {text}
      </span>
      {fill && (
        <div
          role="progressbar"
          aria-label={t('devices.fingerprints')}
          aria-valuemin={0}
          aria-valuemax={capacity ?? 0}
          aria-valuenow={count ?? 0}
          data-level={fill.level}
          className="h-1.5 w-full overflow-hidden rounded-full bg-subtle"
        >
          <div className={class_join('h-full rounded-full', BAR[fill.level])} style={{ width: `${Math.round(fill.ratio * 100)}%` }} />
        </div>
      )}
      {fill?.level === 'danger' && <p className="text-xs text-danger">{t('devices.capacityWarning')}</p>}
    </div>
  );
}
