import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, FormField, TextArea, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { reject_request, requester_name, type SubscriptionRequest } from '../api';

/** Turns a request down, with a reason the member reads in the app. */
export function RejectDialog({ request, onClose }: { request: SubscriptionRequest; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [reason, setReason] = useState('');
  const reject = useMutation({
    mutationFn: () => reject_request(gymId, request.id, reason),
    onSuccess: () => {
      toast.success(t('requests.rejectedToast'));
      void client.invalidateQueries({ queryKey: ['requests', gymId] });
      onClose();
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !reject.isPending && onClose()}
      title={t('requests.rejectTitle', { name: requester_name(request) })}
      footer={
        <>
          <Button variant="outline" disabled={reject.isPending} onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" form="reject-request" variant="danger" loading={reject.isPending}>
            {t('requests.reject')}
          </Button>
        </>
      }
    >
      <form
        id="reject-request"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          if (!reject.isPending) reject.mutate();
        }}
      >
        <FormField label={`${t('requests.reason')} (${t('common.optional')})`} hint={t('requests.reasonHint')}>
          <TextArea autoFocus dir="auto" value={reason} onChange={(e) => setReason(e.target.value)} />
        </FormField>
      </form>
    </Dialog>
  );
}
