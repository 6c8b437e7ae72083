import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, FormField, Input, UserText } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { use_idempotency_key } from '@/lib/api/use-idempotency-key';
import { error_text } from '@/lib/errors';
import { format_date, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { refresh_revenue_queries } from '../api';
import { cancel_membership, debts_key, type CancelBody } from '../debts-api';
import { refresh_member, type MemberMembership } from '../detail';

export type CancelMembershipDialogProps = {
  memberId: string;
  /** The membership to cancel; null: the dialog is closed. */
  membership: MemberMembership | null;
  onOpenChange(open: boolean): void;
};

const REASON_MAX = 255;

/** What a cancel sends: the money goes back only when some was paid and the box is ticked. */
export function cancel_body(amount_paid: number, refund: boolean, reason: string): CancelBody {
  const trimmed = reason.trim();
  return { refund: amount_paid > 0 && refund, ...(trimmed ? { reason: trimmed } : {}) };
}

/** Cancels a membership, giving the money back when asked. */
export function CancelMembershipDialog({ memberId, membership, onOpenChange }: CancelMembershipDialogProps) {
  // Mounted afresh for each membership: the box ticked again, the reason empty.
  return membership ? <CancelForm key={membership.id} memberId={memberId} membership={membership} onClose={() => onOpenChange(false)} /> : null;
}

function CancelForm({ memberId, membership, onClose }: { memberId: string; membership: MemberMembership; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const { key, renew } = use_idempotency_key();
  const paid = membership.amount_paid > 0;
  const [refund, setRefund] = useState(true);
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);

  async function confirm() {
    if (running) return;
    setRunning(true);
    setError(null);
    try {
      await cancel_membership(gymId, memberId, membership.id, cancel_body(membership.amount_paid, refund, reason), key());
      renew();
      toast.success(t('members.membershipCanceled'));
      refresh_revenue_queries(client, gymId);
      refresh_member(client, gymId, memberId);
      void client.invalidateQueries({ queryKey: debts_key(gymId, memberId) });
      onClose();
    } catch (failure) {
      const found = field_errors(failure);
      if (found.reason) setError(found.reason);
      else toast.error(<UserText>{Object.values(found)[0] ?? error_text(failure)}</UserText>);
    } finally {
      setRunning(false);
    }
  }

  const title = t('members.cancelMembershipTitle');
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !running && onClose()}
      title={title}
      description={
        <>
          {membership.plan ? <UserText>{membership.plan.name}</UserText> : t('terms.custom')} · {format_date(membership.start_date)} → {format_date(membership.end_date)}
        </>
      }
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={running}>
            {t('common.close')}
          </Button>
          <Button variant="danger" loading={running} onClick={() => void confirm()}>
            {title}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        {paid && (
          <div>
            <label className="flex items-center gap-2 text-sm">
              <input type="checkbox" className="size-4" checked={refund} disabled={running} onChange={(e) => setRefund(e.target.checked)} />
              {t('members.cancelRefund', { amount: format_money(membership.amount_paid, currency) })}
            </label>
            <p className="mt-1 text-xs text-muted">{refund ? t('members.cancelRefundHint') : t('members.cancelKeepHint')}</p>
          </div>
        )}
        <FormField label={t('members.cancelReason')} error={error}>
          <Input maxLength={REASON_MAX} value={reason} disabled={running} onChange={(e) => setReason(e.target.value)} />
        </FormField>
      </div>
    </Dialog>
  );
}
