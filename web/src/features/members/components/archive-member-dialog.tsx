import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { Button, Dialog, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { format_money, gym_today } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { archive_member, cancel_with_refund, invalidate, refresh_revenue_queries } from '../api';
import type { ArchivableMembership } from '@/lib/members/types';

type ArchiveMemberDialogProps = {
  member: { id: string; full_name: string };
  /** The member's memberships; the running paid ones are offered for a refund. */
  memberships: ArchivableMembership[];
  onClose(): void;
};

const sold_today = (created_at: string, zone: string | null | undefined) => {
  const at = new Date(created_at).getTime();
  return !Number.isNaN(at) && gym_today(zone, at) === gym_today(zone);
};

/**
 * Moves one member to the bin, first giving back the money of the
 * memberships the user ticks (those sold today are ticked at first).
 */
export function ArchiveMemberDialog({ member, memberships, onClose }: ArchiveMemberDialogProps) {
  const { t } = useTranslation();
  const { gymId, gym, currency } = useGym();
  const client = useQueryClient();
  const navigate = useNavigate();
  const refundable = memberships.filter((m) => m.status === 'active' && m.amount_paid > 0);
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(refundable.filter((m) => sold_today(m.created_at, gym.timezone)).map((m) => m.id)));
  const [running, setRunning] = useState(false);
  // Refunds already made by this dialog: a retry after a failed step does not send them again.
  const refunded = useRef(new Set<string>());

  function toggle(id: string, on: boolean) {
    setTicked((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }

  async function confirm() {
    setRunning(true);
    try {
      for (const membership of refundable) {
        if (!ticked.has(membership.id) || refunded.current.has(membership.id)) continue;
        await cancel_with_refund(gymId, member.id, membership.id);
        refunded.current.add(membership.id);
      }
      await archive_member(gymId, member.id);
      toast.success(t('members.archived'));
      invalidate(client, gymId, ['members', 'member-bin']);
      refresh_revenue_queries(client, gymId);
      onClose();
      void navigate(`/g/${gymId}/members`);
    } catch (error) {
      void client.invalidateQueries({ queryKey: ['member', gymId, member.id] });
      refresh_revenue_queries(client, gymId);
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setRunning(false);
    }
  }

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !running && onClose()}
      title={t('members.archive')}
      description={<UserText>{member.full_name}</UserText>}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={running}>
            {t('common.cancel')}
          </Button>
          <Button variant="danger" loading={running} onClick={() => void confirm()}>
            {t('members.archive')}
          </Button>
        </>
      }
    >
      <p className="text-sm text-fg">{t('members.archiveConfirm')}</p>
      {refundable.length > 0 && (
        <ul className="mt-4 flex flex-col gap-3">
          {refundable.map((membership) => {
            const on = ticked.has(membership.id);
            return (
              <li key={membership.id} className="rounded-lg border border-line p-3">
                <p className="mb-1 text-sm font-semibold">{membership.plan ? <UserText>{membership.plan.name}</UserText> : t('terms.custom')}</p>
                <label className="flex items-center gap-2 text-sm">
                  <input type="checkbox" className="size-4" checked={on} disabled={running} onChange={(e) => toggle(membership.id, e.target.checked)} />
                  {t('members.cancelRefund', { amount: format_money(membership.amount_paid, currency) })}
                </label>
                <p className="mt-1 text-xs text-muted">{on ? t('members.cancelRefundHint') : t('members.cancelKeepHint')}</p>
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}
