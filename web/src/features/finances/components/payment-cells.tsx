import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { UserText } from '@/components/ui';
import { useGym } from '@/lib/gym';
import { payment_method_label } from '@/lib/i18n/labels';
import type { Payment } from '../api';

export const NONE = '—';

/** The payment method's name, or "—" without one. */
export function use_method_label(): (method: string | null | undefined) => string {
  const { t } = useTranslation();
  return (method) => payment_method_label(t, method);
}

/** Who paid: the member (linked to their page), a single session's visitor, or "—". */
export function PayerCell({ payment }: { payment: Payment }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  if (payment.member) {
    return (
      <Link to={`/g/${gymId}/members/${payment.member.id}`} className="font-medium text-fg hover:underline">
        <UserText>{payment.member.full_name}</UserText>
      </Link>
    );
  }
  if (payment.gym_drop_in_id) return payment.drop_in_name ? <UserText>{payment.drop_in_name}</UserText> : <span>{t('dropIns.guest')}</span>;
  return <span>{NONE}</span>;
}

/**
 * What a payment was for: a single session, else the subscription's plan,
 * else, in the page's language, what the server records in English ("Shop
 * sale #12", "Debt payment", a custom "Membership"), else its description.
 */
export function payment_purpose(payment: Payment, t: (key: string, options?: Record<string, unknown>) => string): string {
  if (payment.gym_drop_in_id) return t('dropIns.paymentFor', { name: payment.description ?? '' });
  if (payment.membership?.plan?.name) return payment.membership.plan.name;
  const sale = payment.source === 'shop' ? /#(\d+)$/.exec(payment.description ?? '') : null;
  if (sale) return `${t('cash.sources.shop')} · ${t('shop.saleNo', { number: sale[1] })}`;
  if (payment.source === 'debt') return t('finances.sources.debt');
  if (payment.membership) return t('terms.custom');
  return payment.description || NONE;
}
