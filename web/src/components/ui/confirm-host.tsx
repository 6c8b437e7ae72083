import { useTranslation } from 'react-i18next';
import { confirm_state } from '@/lib/confirm';
import { Button } from './button';
import { Dialog } from './dialog';

/** Shows the question asked through `ask_confirm`; closing it answers no. */
export function ConfirmHost() {
  const { t } = useTranslation();
  const request = confirm_state.use((s) => s.request);
  return (
    <Dialog
      open={request !== null}
      onOpenChange={(open) => {
        if (!open) request?.answer(false);
      }}
      title={request?.confirm_label ?? ''}
      size="sm"
      footer={
        <>
          <Button variant="outline" onClick={() => request?.answer(false)}>
            {request?.cancel_label ?? t('common.cancel')}
          </Button>
          <Button variant={request?.danger ? 'danger' : 'primary'} onClick={() => request?.answer(true)}>
            {request?.confirm_label}
          </Button>
        </>
      }
    >
      <p className="text-sm text-fg">{request?.message}</p>
    </Dialog>
  );
}
