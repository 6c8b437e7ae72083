import { useTranslation } from 'react-i18next';
import { Button, Dialog } from '@/components/ui';

type CodeDialogProps = {
  title: string;
  /** The code as the member types it. */
  code: string;
  hint: string;
  onClose(): void;
};

/** A one-time code to read out to the member, written left to right in every language. */
export function CodeDialog({ title, code, hint, onClose }: CodeDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={title} size="sm" footer={<Button onClick={onClose}>{t('common.done')}</Button>}>
      <p dir="ltr" className="select-all rounded-xl bg-subtle py-4 text-center font-mono text-3xl font-bold tracking-widest text-fg">
        {code}
      </p>
      <p className="mt-3 text-sm text-muted">{hint}</p>
    </Dialog>
  );
}
