import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, CardBody, CardHeader, FormField, Input, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { attendance_settings_query, device_api } from '../api';
import type { AttendanceSettings } from '../types';

const MAX_DAYS = 3650;

/** Whole days from 0 to ten years; anything else is no value. */
export function removal_days(text: string): number | null {
  if (!/^\d{1,4}$/.test(text.trim())) return null;
  const days = Number(text.trim());
  return days <= MAX_DAYS ? days : null;
}

/** After how many days without a valid membership a member is taken off the terminals. */
export function RemovalCard({ settings }: { settings: AttendanceSettings }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [text, setText] = useState(String(settings.device_removal_days ?? 0));
  const [saving, setSaving] = useState(false);
  const days = removal_days(text);

  async function save() {
    if (days === null || saving) return;
    setSaving(true);
    try {
      const answer = await device_api.save_settings(gymId, { device_removal_days: days });
      client.setQueryData(attendance_settings_query(gymId).queryKey, answer);
      setText(String(answer?.device_removal_days ?? days));
      toast.success(t('common.saved'));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setSaving(false);
    }
  }

  return (
    <Card>
      <CardHeader title={t('devices.removalTitle')} />
      <CardBody>
        <form
          className="flex items-end gap-2"
          noValidate
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <FormField label={t('devices.removalLabel')} hint={t('devices.removalHint')} className="flex-1">
            <Input type="number" inputMode="numeric" dir="ltr" min={0} max={MAX_DAYS} invalid={text.trim() !== '' && days === null} value={text} onChange={(e) => setText(e.target.value)} />
          </FormField>
          <Button type="submit" variant="outline" loading={saving} disabled={days === null}>
            {t('common.save')}
          </Button>
        </form>
      </CardBody>
    </Card>
  );
}
