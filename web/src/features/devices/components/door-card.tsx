import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, CardBody, CardHeader, FormField, Select, UserText } from '@/components/ui';
import { use_sections } from '@/lib/plans';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { after_device_change, attendance_settings_query, device_api } from '@/lib/devices';
import type { Device, DeviceDirection } from '@/lib/devices';

/** Where the terminal stands and which way it lets people through; each change is saved at once. */
export function DoorCard({ device }: { device: Device }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const sections = use_sections(gymId);
  const settings = useQuery(attendance_settings_query(gymId));
  const [saving, setSaving] = useState(false);
  const [copying, setCopying] = useState(false);
  const way_name = useId();
  const direction: DeviceDirection = device.direction === 'out' ? 'out' : 'in';
  const list = sections.data ?? [];

  async function save(body: { section_id: string | null } | { direction: DeviceDirection }) {
    setSaving(true);
    try {
      await device_api.update(gymId, device.id, body);
      toast.success(t('common.saved'));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setSaving(false);
      after_device_change(client, gymId);
    }
  }

  async function copy_all() {
    setCopying(true);
    try {
      const answer = await device_api.copy_fingerprints(gymId, device.id);
      toast.success(t('door.copyQueued', { count: Number(answer?.queued ?? 0) }));
      after_device_change(client, gymId);
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setCopying(false);
    }
  }

  const version = device.fp_version !== null && device.fp_version !== undefined && String(device.fp_version) !== '' ? String(device.fp_version) : null;

  return (
    <Card>
      <CardHeader title={t('door.title')} description={t('door.description')} />
      <CardBody className="flex flex-col gap-4">
        <FormField label={t('door.where')} hint={sections.isSuccess && list.length === 0 ? t('door.noSections') : undefined}>
          <Select value={device.section_id ?? ''} disabled={saving} onChange={(e) => void save({ section_id: e.target.value || null })}>
            <option value="">{t('door.mainEntrance')}</option>
            {list.map((section) => (
              <option key={section.id} value={section.id}>
                {section.name}
              </option>
            ))}
            {device.section_id && !list.some((s) => s.id === device.section_id) && <option value={device.section_id}>{device.section_name || t('door.section')}</option>}
          </Select>
        </FormField>
        <fieldset className="flex flex-col gap-2" disabled={saving}>
          <legend className="mb-1 text-sm font-medium text-fg">{t('door.way')}</legend>
          {(['in', 'out'] as const).map((way) => (
            <label key={way} className="flex items-start gap-2 rounded-lg border border-line px-3 py-2 text-sm">
              <input type="radio" name={way_name} className="mt-0.5 size-4" checked={direction === way} onChange={() => void save({ direction: way })} />
              <span>
                <span className="font-medium text-fg">{t(`door.${way}`)}</span>
                <span className="block text-xs text-muted">{t(way === 'in' ? 'door.inHint' : 'door.outHint')}</span>
              </span>
            </label>
          ))}
        </fieldset>
        {settings.data?.share_fingerprints && (
          <div className="flex flex-col gap-1">
            <div>
              <Button variant="outline" size="sm" loading={copying} onClick={() => void copy_all()}>
                {t('door.copyAll')}
              </Button>
            </div>
            <p className="text-xs text-muted">{version ? t('door.copyHint', { version }) : t('door.copyUnknownVersion')}</p>
          </div>
        )}
      </CardBody>
    </Card>
  );
}
