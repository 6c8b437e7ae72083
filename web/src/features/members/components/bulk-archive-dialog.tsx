import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, UserText } from '@/components/ui';
import { useGym } from '@/lib/gym';
import { archive_member, invalidate } from '../api';

export type Picked = { id: string; full_name: string };

type BulkArchiveDialogProps = {
  members: Picked[];
  onClose(): void;
  /** The ids moved to the bin and those that failed, once the run is over. */
  onDone(archived: string[], failed: string[]): void;
};

/** Moves the selected members to the bin one after another; a failure does not stop the run. */
export function BulkArchiveDialog({ members, onClose, onDone }: BulkArchiveDialogProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [done, setDone] = useState<number | null>(null);
  const running = done !== null;

  async function run() {
    const archived: string[] = [];
    const failed: Picked[] = [];
    setDone(0);
    for (const member of members) {
      try {
        await archive_member(gymId, member.id);
        archived.push(member.id);
      } catch {
        failed.push(member);
      }
      setDone((n) => (n ?? 0) + 1);
    }
    if (archived.length) toast.success(t('members.bulk.archived', { count: archived.length }));
    if (failed.length) toast.error(<UserText>{t('members.bulk.failed', { names: failed.map((m) => m.full_name).join(', ') })}</UserText>);
    invalidate(client, gymId, ['members', 'member-bin', 'stats']);
    setDone(null);
    onDone(
      archived,
      failed.map((m) => m.id),
    );
  }

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !running && onClose()}
      title={t('members.bulk.archiveTitle', { count: members.length })}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={running}>
            {t('common.cancel')}
          </Button>
          <Button variant="danger" loading={running} onClick={() => void run()}>
            {running ? `${done} / ${members.length}` : t('members.bulk.archive', { count: members.length })}
          </Button>
        </>
      }
    >
      <ul className="mb-4 max-h-48 list-disc overflow-y-auto ps-5 text-sm" aria-label={t('members.bulk.selected', { count: members.length })}>
        {members.map((m) => (
          <li key={m.id}>
            <UserText>{m.full_name}</UserText>
          </li>
        ))}
      </ul>
      <p className="text-sm text-fg">{t('members.bulk.archiveConfirm', { count: members.length })}</p>
      <p className="mt-2 text-xs text-muted">{t('members.bulk.refundHint')}</p>
    </Dialog>
  );
}
