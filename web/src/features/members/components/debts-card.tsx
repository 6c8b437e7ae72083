import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Badge, Button, Card, CardBody, CardHeader, UserText } from '@/components/ui';
import { use_editor } from '@/lib/editor';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { format_date, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { debts_changed, debts_query, delete_debt, type DebtRow } from '../debts-api';
import type { MemberDetail } from '../detail';
import { AddDebtDialog, PayDebtsDialog } from './debt-dialogs';

/** Only an open debt that nothing was paid on may be deleted. */
export const debt_deletable = (debt: DebtRow) => debt.settled_at === null && !(debt.paid_amount > 0);

/** A member's debts, with adding, paying and deleting them. */
export function DebtsCard({ member }: { member: MemberDetail }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const { canAdd, canEdit } = use_editor();
  const debts = useQuery(debts_query(gymId, member.id));
  const [dialog, setDialog] = useState<'add' | 'pay' | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const balance = debts.data?.balance_due ?? member.balance_due ?? 0;
  const money = (amount: number) => format_money(amount, currency);

  async function remove(debt: DebtRow) {
    const yes = await ask_confirm({ message: t('debts.removeConfirm'), confirm_label: t('common.delete'), danger: true });
    if (!yes) return;
    setDeleting(debt.id);
    try {
      debts_changed(client, gymId, member.id, await delete_debt(gymId, member.id, debt.id));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setDeleting(null);
    }
  }

  function label(debt: DebtRow) {
    if (debt.membership) {
      return debt.membership.plan_name ? (
        <UserText>{t('debts.forMembership', { plan: debt.membership.plan_name })}</UserText>
      ) : (
        t('debts.forMembership', { plan: t('terms.custom') })
      );
    }
    return debt.description ? <UserText>{debt.description}</UserText> : t('debts.other');
  }

  return (
    <Card>
      <CardHeader
        title={t('debts.title')}
        action={
          <div className="flex flex-wrap gap-2">
            {balance > 0 && (
              <Button size="sm" disabled={!canAdd} onClick={() => setDialog('pay')}>
                {t('debts.pay')}
              </Button>
            )}
            <Button size="sm" variant="outline" disabled={!canAdd} onClick={() => setDialog('add')}>
              {t('debts.add')}
            </Button>
          </div>
        }
      />
      <CardBody>
        <p className="text-sm text-muted">{t('debts.owes')}</p>
        <p className={balance > 0 ? 'text-2xl font-bold text-danger' : 'text-2xl font-bold text-fg'}>{money(balance)}</p>
        {(debts.data?.debts.length ?? 0) > 0 && (
          <ul className="mt-4 divide-y divide-line">
            {debts.data?.debts.map((debt) => {
              const settled = debt.settled_at !== null;
              return (
                <li key={debt.id} className="flex items-center gap-3 py-2">
                  <div className="min-w-0 flex-1">
                    <p className="text-sm font-medium text-fg">{label(debt)}</p>
                    <p className="text-xs text-muted">
                      {format_date(debt.created_at)}
                      {!settled && debt.paid_amount > 0 && <> · {t('debts.paidOf', { paid: money(debt.paid_amount), total: money(debt.amount) })}</>}
                    </p>
                  </div>
                  {settled ? <Badge tone="success">{t('debts.settled')}</Badge> : <span className="text-sm font-semibold text-danger">{money(debt.remaining)}</span>}
                  {canEdit && debt_deletable(debt) && (
                    <Button
                      variant="ghost"
                      size="icon"
                      aria-label={t('common.delete')}
                      loading={deleting === debt.id}
                      disabled={deleting !== null}
                      onClick={() => void remove(debt)}
                    >
                      {deleting !== debt.id && <Trash2 className="size-4" aria-hidden />}
                    </Button>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </CardBody>
      {dialog === 'add' && <AddDebtDialog memberId={member.id} onClose={() => setDialog(null)} />}
      {dialog === 'pay' && <PayDebtsDialog memberId={member.id} balance={balance} onClose={() => setDialog(null)} />}
    </Card>
  );
}
