import { useTranslation } from 'react-i18next';
import { Badge, Button, Card, CardHeader, Table, Td, Th, UserText } from '@/components/ui';
import { use_editor } from '@/lib/editor';
import { format_date, format_money } from '@/lib/format';
import { payment_method_label } from '@/lib/i18n/labels';
import { useGym } from '@/lib/gym';
import type { MemberMembership } from '../../detail';
import { membership_badge } from './rules';

type HistoryCardProps = {
  memberships: MemberMembership[];
  onEdit(membershipId: string): void;
  onCancel(membership: MemberMembership): void;
};

/** Every membership of the member, newest first, with edit and cancel. */
export function MembershipHistoryCard({ memberships, onEdit, onCancel }: HistoryCardProps) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const editor = use_editor();

  return (
    <Card>
      <CardHeader title={t('members.history')} />
      {memberships.length === 0 ? (
        <p className="px-5 py-6 text-sm text-muted">{t('members.noHistory')}</p>
      ) : (
        <Table>
          <thead>
            <tr>
              <Th>{t('terms.plan')}</Th>
              <Th>{t('members.period')}</Th>
              <Th>{t('payments.amount')}</Th>
              <Th>{t('members.state.label')}</Th>
              <Th>
                <span className="sr-only">{t('common.edit')}</span>
              </Th>
            </tr>
          </thead>
          <tbody>
            {memberships.map((m) => {
              const badge = membership_badge(m);
              const how = [m.payment_method ? payment_method_label(t, m.payment_method) : null, m.approved_by?.name ?? null].filter((part): part is string =>
                Boolean(part),
              );
              return (
                <tr key={m.id}>
                  <Td>
                    <p className="font-medium">
                      {m.plan ? <UserText>{m.plan.name}</UserText> : t('terms.custom')}
                      {m.sections && m.sections.length > 0 && (
                        <span className="text-muted">
                          {' · '}
                          <UserText>{m.sections.map((s) => s.name).join(', ')}</UserText>
                        </span>
                      )}
                    </p>
                    {how.length > 0 && (
                      <p className="text-xs text-muted">
                        <UserText>{how.join(' · ')}</UserText>
                      </p>
                    )}
                  </Td>
                  <Td>
                    <p>
                      <span className="whitespace-nowrap">{format_date(m.start_date)}</span> → <span className="whitespace-nowrap">{format_date(m.end_date)}</span>
                    </p>
                    {m.sessions_total !== null && <p className="text-xs text-muted">{t('members.sessionsOf', { used: m.sessions_used, total: m.sessions_total })}</p>}
                  </Td>
                  <Td>
                    <p className="whitespace-nowrap">{format_money(m.amount_paid, currency)}</p>
                    {m.price > m.amount_paid && <p className="whitespace-nowrap text-xs text-muted">{t('debts.ofPrice', { price: format_money(m.price, currency) })}</p>}
                  </Td>
                  <Td>
                    <Badge tone={badge.tone}>{t(badge.key)}</Badge>
                  </Td>
                  <Td>
                    {/* Stacked, so that the table fits beside the membership card. */}
                    <div className="flex flex-col items-end gap-1">
                      {editor.canEdit && m.status !== 'canceled' && (
                        <Button variant="ghost" size="sm" onClick={() => onEdit(m.id)}>
                          {t('common.edit')}
                        </Button>
                      )}
                      {editor.canEdit && m.status === 'active' && (
                        <Button variant="ghost" size="sm" className="text-danger" onClick={() => onCancel(m)}>
                          {t('common.cancel')}
                        </Button>
                      )}
                    </div>
                  </Td>
                </tr>
              );
            })}
          </tbody>
        </Table>
      )}
    </Card>
  );
}
