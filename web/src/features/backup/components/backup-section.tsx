import { FolderOpen, HardDriveDownload } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { format_date_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { backup_files, backup_folder_name, backup_records, backups_running, last_backup_record, run_folder_backup } from '../folder-backup';

/** The desktop settings' part about the gym's copy on this PC: the last copy, the folder and a run on demand. */
export function BackupSection() {
  const { t } = useTranslation();
  const { gymId, gym } = useGym();
  const running = backups_running.use((s) => s[gymId] === true);
  backup_records.use((s) => s[gymId]);
  const record = last_backup_record(gymId);
  const target = { id: gymId, name: gym.name, code: gym.code };

  async function back_up_now() {
    try {
      const done = await run_folder_backup(target);
      if (done) toast.success(t('backup.done'), { description: <UserText dir="ltr">{done.path}</UserText> });
    } catch (error) {
      toast.error(t('backup.failed'), { description: <UserText>{error_text(error)}</UserText> });
    }
  }

  async function open_folder() {
    try {
      await backup_files.reveal(backup_folder_name(target));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    }
  }

  return (
    <section className="flex flex-col gap-2 border-t border-line pt-4" aria-labelledby="backup-title">
      <h3 id="backup-title" className="text-sm font-semibold text-fg">
        {t('backup.title')}
      </h3>
      <p className="text-sm text-muted">
        {record ? t('backup.lastAt', { time: format_date_time(record.at), members: record.counts.members, visits: record.counts.visits }) : t('backup.never')}
      </p>
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" size="sm" onClick={() => void open_folder()}>
          <FolderOpen className="size-4" aria-hidden />
          {t('backup.openFolder')}
        </Button>
        <Button variant="outline" size="sm" loading={running} onClick={() => void back_up_now()}>
          {!running && <HardDriveDownload className="size-4" aria-hidden />}
          {t('backup.now')}
        </Button>
      </div>
    </section>
  );
}
