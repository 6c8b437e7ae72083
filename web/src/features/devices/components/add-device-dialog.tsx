import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { FormDialog, FormField, Input, UserText } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { device_api, invalidate } from '@/lib/devices';

/** Registers a terminal by its serial number, which the server keeps upper-case. */
export function AddDeviceDialog({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [name, setName] = useState('');
  const [serial, setSerial] = useState('');
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [saving, setSaving] = useState(false);
  const serial_number = serial.trim().toUpperCase();

  async function submit() {
    if (!serial_number || saving) return;
    setSaving(true);
    setErrors({});
    try {
      await device_api.add(gymId, { name: name.trim() || t('devices.namePlaceholder'), serial_number });
      toast.success(t('devices.addedToast'));
      invalidate(client, gymId, ['devices']);
      onClose();
    } catch (error) {
      const found = field_errors(error);
      if (found.name || found.serial_number) setErrors(found);
      else toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setSaving(false);
    }
  }

  return (
    <FormDialog
      formId="add-device"
      title={t('devices.addTitle')}
      busy={saving}
      canSave={serial_number !== ''}
      lockWhileBusy
      onClose={onClose}
      onSubmit={() => void submit()}
    >
      <FormField label={t('devices.name')} error={errors.name}>
        <Input autoFocus autoComplete="off" maxLength={100} placeholder={t('devices.namePlaceholder')} value={name} onChange={(e) => setName(e.target.value)} />
      </FormField>
      <FormField label={t('devices.serial')} hint={t('devices.serialHint')} error={errors.serial_number}>
        <Input
          dir="ltr"
          autoComplete="off"
          spellCheck={false}
          maxLength={64}
          className="font-mono uppercase"
          value={serial.toUpperCase()}
          onChange={(e) => setSerial(e.target.value)}
        />
      </FormField>
    </FormDialog>
  );
}
