import { useMutation } from '@tanstack/react-query';
import { Pencil, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button } from '@/components/ui';
import { ask_confirm } from '@/lib/confirm';
import { failure_toast } from './failure';

type Delete = {
  /** The question asked before anything is deleted. */
  question: string;
  run(): Promise<unknown>;
  /** After the delete: refresh what showed the thing (awaited when it returns a promise). */
  after(): unknown;
};

/**
 * The Edit and Delete icon buttons of a plan, group or section. Delete asks
 * first, says "deleted" when the server did it and shows its refusal otherwise.
 */
export function EditDeleteButtons({ onEdit, remove }: { onEdit(): void; remove: Delete }) {
  const { t } = useTranslation();
  const deletion = useMutation({
    mutationFn: remove.run,
    onSuccess: () => {
      toast.success(t('common.deleted'));
      return remove.after();
    },
    onError: failure_toast,
  });

  async function confirm_delete() {
    if (await ask_confirm({ message: remove.question, confirm_label: t('common.delete'), danger: true })) deletion.mutate();
  }

  return (
    <>
      <Button variant="ghost" size="icon" aria-label={t('common.edit')} title={t('common.edit')} onClick={onEdit}>
        <Pencil className="size-4" aria-hidden />
      </Button>
      <Button variant="ghost" size="icon" aria-label={t('common.delete')} title={t('common.delete')} loading={deletion.isPending} onClick={() => void confirm_delete()}>
        {!deletion.isPending && <Trash2 className="size-4 text-danger" aria-hidden />}
      </Button>
    </>
  );
}
