import { useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { Card, CardBody, CardHeader, Switch } from '@/components/ui';
import { managed_gyms_query } from '@/lib/auth/auth-provider';
import { ask_confirm } from '@/lib/confirm';
import { useGym } from '@/lib/gym';
import { invalidate } from '@/lib/devices';
import type { AttendanceSettings, Device } from '@/lib/devices';
import { use_save_settings } from './use-save-settings';

/** The card is worth showing once a second terminal exists, or while sharing is on. */
export function sharing_card_shown(devices: readonly Device[], settings: AttendanceSettings | undefined): boolean {
  return devices.length >= 2 || Boolean(settings?.share_fingerprints);
}

/** The distinct fingerprint algorithm versions the terminals report. */
export function fingerprint_versions(devices: readonly Device[]): string[] {
  const versions = new Set<string>();
  for (const device of devices) {
    if (device.fp_version !== null && device.fp_version !== undefined && String(device.fp_version) !== '') versions.add(String(device.fp_version));
  }
  return [...versions];
}

/** One finger enrolled on any terminal opens them all: the fingerprints are copied to every terminal. */
export function SharingCard({ devices, settings }: { devices: Device[]; settings: AttendanceSettings }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const { save, saving } = use_save_settings();
  const on = settings.share_fingerprints;

  async function change(next: boolean) {
    if (!next && !(await ask_confirm({ message: t('door.shareOffConfirm'), confirm_label: t('troubleshoot.continue'), danger: true }))) return;
    if (!(await save({ share_fingerprints: next }))) return;
    invalidate(client, gymId, ['devices']);
    void client.invalidateQueries({ queryKey: managed_gyms_query.queryKey });
  }

  return (
    <Card>
      <CardHeader title={t('door.shareTitle')} />
      <CardBody className="flex flex-col gap-3">
        <Switch checked={on} disabled={saving} label={t('door.shareLabel')} description={t('door.shareHint')} onCheckedChange={(next) => void change(next)} />
        {on && fingerprint_versions(devices).length > 1 && (
          <p className="rounded-lg border border-warning/40 bg-warning/10 px-3 py-2 text-sm text-fg">{t('door.shareMixedVersions')}</p>
        )}
        <p className="text-xs text-muted">{t('door.sharePrivacy')}</p>
      </CardBody>
    </Card>
  );
}
