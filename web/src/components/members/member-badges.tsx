import { useTranslation } from 'react-i18next';
import { Badge, type BadgeTone } from '@/components/ui/badge';
import { UserText } from '@/components/ui/user-text';
import { format_money } from '@/lib/format';
import { use_gym_currency } from '@/lib/gym';
import type { MemberRow, MembershipSummaryData } from '@/lib/members/types';

type BadgeMember = Pick<MemberRow, 'status' | 'current_membership' | 'latest_membership'>;

/** The badge's tone and text for a member; the first rule that matches wins. */
export function member_badge(member: BadgeMember): { tone: BadgeTone; key: string; count?: number } {
  if (member.status === 'blocked') return { tone: 'danger', key: 'members.status.blocked' };
  if (member.status === 'archived') return { tone: 'neutral', key: 'members.status.archived' };
  const current = member.current_membership;
  if (current) {
    if (current.is_expiring_soon) return { tone: 'warning', key: 'members.state.expiringIn', count: current.days_remaining ?? 0 };
    return { tone: 'success', key: 'members.state.active' };
  }
  const latest = member.latest_membership;
  if (latest) return latest.is_upcoming ? { tone: 'info', key: 'members.state.upcoming' } : { tone: 'danger', key: 'members.state.expired' };
  return { tone: 'neutral', key: 'members.state.none' };
}

export function MemberStatusBadge({ member }: { member: BadgeMember }) {
  const { t } = useTranslation();
  const badge = member_badge(member);
  return <Badge tone={badge.tone}>{badge.count === undefined ? t(badge.key) : t(badge.key, { count: badge.count })}</Badge>;
}

/** "Owes …" while the member owes money; nothing otherwise. */
export function DebtBadge({ amount, currency }: { amount: number | null | undefined; currency?: string }) {
  const { t } = useTranslation();
  const gym_currency = use_gym_currency();
  if (!amount) return null;
  return <Badge tone="danger">{t('debts.owesAmount', { amount: format_money(amount, currency ?? gym_currency) })}</Badge>;
}

/** The plan's name over the days (and sessions) left; "—" without a membership. */
export function MembershipSummary({ membership }: { membership: MembershipSummaryData | null | undefined }) {
  const { t } = useTranslation();
  if (!membership) return <span className="text-muted">—</span>;
  return (
    <div className="flex min-w-0 flex-col">
      {membership.plan ? (
        <UserText truncate className="font-medium">
          {membership.plan.name}
        </UserText>
      ) : (
        <span className="font-medium">{t('terms.custom')}</span>
      )}
      <span className="text-xs text-muted">
        {t('members.daysLeft', { count: membership.days_remaining ?? 0 })}
        {membership.sessions_remaining !== null && membership.sessions_remaining !== undefined && (
          <> · {t('members.sessionsLeft', { count: membership.sessions_remaining })}</>
        )}
      </span>
    </div>
  );
}
