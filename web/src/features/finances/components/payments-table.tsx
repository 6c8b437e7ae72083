import { useTranslation } from 'react-i18next';
import { Badge, Table, Td, Th, UserText } from '@/components/ui';
import { format_date_time, format_money } from '@/lib/format';
import type { Payment } from '../api';
import { NONE, PayerCell, payment_purpose, use_method_label } from './payment-cells';

/**
 * One page of payments: when, who paid, the method, who recorded it and the
 * amount; with `purpose`, also what each payment was for (and a refunded
 * badge). The payments page and the finances page's paid debts show it alike.
 */
export function PaymentsTable({ payments, label, purpose = false }: { payments: Payment[]; label: string; purpose?: boolean }) {
  const { t } = useTranslation();
  const method_label = use_method_label();
  return (
    <Table aria-label={label}>
      <thead>
        <tr>
          <Th>{t('payments.date')}</Th>
          <Th>{t('members.member')}</Th>
          {purpose && <Th>{t('payments.for')}</Th>}
          <Th>{t('terms.paymentMethod')}</Th>
          <Th>{t('attendance.recordedBy')}</Th>
          <Th className="text-end">{t('payments.amount')}</Th>
        </tr>
      </thead>
      <tbody>
        {payments.map((payment) => (
          <tr key={payment.id}>
            <Td className="whitespace-nowrap tabular-nums">{format_date_time(payment.paid_at)}</Td>
            <Td>
              <PayerCell payment={payment} />
            </Td>
            {purpose && (
              <Td>
                <div className="flex flex-wrap items-center gap-2">
                  <UserText>{payment_purpose(payment, t)}</UserText>
                  {payment.status === 'refunded' && <Badge tone="neutral">{t('payments.refunded')}</Badge>}
                </div>
              </Td>
            )}
            <Td>{method_label(payment.payment_method)}</Td>
            <Td>{payment.recorded_by ? <UserText>{payment.recorded_by.name}</UserText> : NONE}</Td>
            <Td className="whitespace-nowrap text-end font-semibold tabular-nums">{format_money(payment.amount, payment.currency)}</Td>
          </tr>
        ))}
      </tbody>
    </Table>
  );
}
