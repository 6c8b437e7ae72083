import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Card, CardBody, CardHeader, FormField, Input } from '@/components/ui';
import type { AttendanceSettings } from '@/lib/devices';
import { use_save_settings } from './use-save-settings';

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
  const { save: save_settings, saving } = use_save_settings();
  const [text, setText] = useState(String(settings.device_removal_days ?? 0));
  const days = removal_days(text);

  async function save() {
    if (days === null || saving) return;
    // The field then shows the number as saved ("007" becomes "7").
    if (await save_settings({ device_removal_days: days })) setText(String(days));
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
            <Input
              type="number"
              inputMode="numeric"
              dir="ltr"
              min={0}
              max={MAX_DAYS}
              invalid={text.trim() !== '' && days === null}
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
          </FormField>
          <Button type="submit" variant="outline" loading={saving} disabled={days === null}>
            {t('common.save')}
          </Button>
        </form>
      </CardBody>
    </Card>
  );
}
