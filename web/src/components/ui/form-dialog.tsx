import type { FormEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from './button';
import type { DialogSize } from './dialog';
import { Dialog } from './dialog';

type FormDialogProps = {
  /** The form's id, which ties the footer's save button to it. */
  formId: string;
  title: ReactNode;
  description?: ReactNode;
  size?: DialogSize;
  open?: boolean;
  /** The save is running: the save button shows it and does nothing more. */
  busy: boolean;
  /** False keeps the save button disabled (a required field is still empty). */
  canSave?: boolean;
  /** While the save runs, the dialog can be neither cancelled nor closed. */
  lockWhileBusy?: boolean;
  formClassName?: string;
  onClose(): void;
  /** The form was sent (the browser's own submit is already stopped). */
  onSubmit(event: FormEvent<HTMLFormElement>): void;
  children?: ReactNode;
};

/**
 * A dialog holding one form, with Cancel and Save in its footer. Enter in a
 * field and the Save button send the form the same way.
 */
export function FormDialog({
  formId,
  title,
  description,
  size,
  open = true,
  busy,
  canSave = true,
  lockWhileBusy = false,
  formClassName = 'flex flex-col gap-4',
  onClose,
  onSubmit,
  children,
}: FormDialogProps) {
  const { t } = useTranslation();
  const locked = lockWhileBusy && busy;
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && !locked && onClose()}
      title={title}
      description={description}
      size={size}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={locked}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" form={formId} disabled={!canSave} loading={busy}>
            {t('common.save')}
          </Button>
        </>
      }
    >
      <form
        id={formId}
        noValidate
        className={formClassName}
        onSubmit={(event) => {
          event.preventDefault();
          onSubmit(event);
        }}
      >
        {children}
      </form>
    </Dialog>
  );
}
