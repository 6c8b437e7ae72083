import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { attendance_settings_query, device_api } from '@/lib/devices';

type SettingsChange = Parameters<typeof device_api.save_settings>[1];

/**
 * Saves a change to the gym's attendance settings: the cached settings take
 * the server's answer, and a toast says it is saved or why not. `save`
 * tells whether the change was saved.
 */
export function use_save_settings(): { save(change: SettingsChange): Promise<boolean>; saving: boolean } {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [saving, setSaving] = useState(false);

  async function save(change: SettingsChange): Promise<boolean> {
    setSaving(true);
    try {
      const answer = await device_api.save_settings(gymId, change);
      client.setQueryData(attendance_settings_query(gymId).queryKey, answer);
      toast.success(t('common.saved'));
      return true;
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
      return false;
    } finally {
      setSaving(false);
    }
  }

  return { save, saving };
}
