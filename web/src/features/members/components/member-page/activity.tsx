import { useTranslation } from 'react-i18next';
import { Badge, Card, CardHeader, UserText } from '@/components/ui';
import { format_date, format_date_time, format_money } from '@/lib/format';
import { checkin_method_label, payment_method_label } from '@/lib/i18n/labels';
import type { MemberPayment, MemberVisit } from '../../detail';

/** The member's latest visits, voided ones marked. */
export function RecentVisitsCard({ visits }: { visits: MemberVisit[] }) {
  const { t } = useTranslation();
  return (
    <Card>
      <CardHeader title={t('members.recentVisits')} />
      {visits.length === 0 ? (
        <p className="px-5 py-6 text-sm text-muted">{t('members.noVisits')}</p>
      ) : (
        <ul className="divide-y divide-line">
          {visits.map((visit) => (
            <li key={visit.id} className="flex flex-wrap items-center justify-between gap-2 px-5 py-2.5 text-sm">
              <div className="min-w-0">
                <p className="font-medium text-fg">{format_date_time(visit.checked_in_at)}</p>
                <p className="text-xs text-muted">
                  {checkin_method_label(t, visit.method)}
                  {visit.section_name && (
                    <>
                      {' · '}
                      <UserText>{visit.section_name}</UserText>
                    </>
                  )}
                  {visit.recorded_by && (
                    <>
                      {' · '}
                      <UserText>{visit.recorded_by.name}</UserText>
                    </>
                  )}
                </p>
              </div>
              {visit.is_voided && <Badge tone="danger">{t('attendance.voided')}</Badge>}
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

/** The member's latest payments, refunds marked. */
export function PaymentsCard({ payments }: { payments: MemberPayment[] }) {
  const { t } = useTranslation();
  return (
    <Card>
      <CardHeader title={t('nav.payments')} />
      {payments.length === 0 ? (
        <p className="px-5 py-6 text-sm text-muted">{t('payments.empty')}</p>
      ) : (
        <ul className="divide-y divide-line">
          {payments.map((payment) => {
            const refunded = payment.status === 'refunded';
            return (
              <li key={payment.id} className="flex items-center justify-between gap-3 px-5 py-2.5 text-sm">
                <div className="min-w-0">
                  <p className={refunded ? 'font-semibold text-muted line-through' : 'font-semibold text-fg'}>{format_money(payment.amount, payment.currency)}</p>
                  <p className="text-xs text-muted">
                    {refunded ? t('payments.refunded') : payment.payment_method ? payment_method_label(t, payment.payment_method) : '—'}
                  </p>
                </div>
                <span className="whitespace-nowrap text-xs text-muted">{format_date(payment.paid_at)}</span>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
