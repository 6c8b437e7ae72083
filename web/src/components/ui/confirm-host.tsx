import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { confirm_state, type ConfirmRequest } from '@/lib/confirm';
import { Button } from './button';
import { Dialog } from './dialog';
import { FormField } from './form-field';
import { Input } from './input';

const TEXT_FORM = 'confirm-host-text';

/** The text field of a question that asks for text; Enter or the confirm button answers with it. */
function TextAnswer({ request }: { request: ConfirmRequest }) {
  const [text, setText] = useState('');
  const input = request.input!;
  return (
    <form
      id={TEXT_FORM}
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        request.answer(true, text.trim());
      }}
    >
      <FormField label={input.label}>
        <Input autoFocus maxLength={input.max_length ?? 255} value={text} onChange={(event) => setText(event.target.value)} />
      </FormField>
    </form>
  );
}

// Each question gets its own field, so that text typed for one never shows in the next.
const request_keys = new WeakMap<ConfirmRequest, number>();
let next_key = 0;
function key_of(request: ConfirmRequest): number {
  let key = request_keys.get(request);
  if (key === undefined) request_keys.set(request, (key = ++next_key));
  return key;
}

/** Shows the question asked through `ask_confirm` or `ask_text`; closing it answers no. */
export function ConfirmHost() {
  const { t } = useTranslation();
  const request = confirm_state.use((s) => s.request);
  const asks_text = Boolean(request?.input);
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
          <Button
            variant={request?.danger ? 'danger' : 'primary'}
            type={asks_text ? 'submit' : 'button'}
            form={asks_text ? TEXT_FORM : undefined}
            onClick={asks_text ? undefined : () => request?.answer(true)}
          >
            {request?.confirm_label}
          </Button>
        </>
      }
    >
      {request?.message && <p className="text-sm text-fg">{request.message}</p>}
      {request?.input && <TextAnswer key={key_of(request)} request={request} />}
    </Dialog>
  );
}
