import { useQuery } from '@tanstack/react-query';
import type { ComponentType, ReactNode } from 'react';
import { CalendarClock, Megaphone, ScanLine, UserPlus } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Card, CardBody, CardHeader } from '@/components/ui/card';
import { MemberLinkRow } from '@/components/ui/member-link-row';
import { StatGrid, StatTile } from '@/components/ui/stat';
import { EmptyState, PageHeader } from '@/components/ui/status';
import { UserText } from '@/components/ui/user-text';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';
import { MembershipSummary } from '@/components/members/member-badges';
import { useAuth } from '@/lib/auth/auth-provider';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { attendance_today_query, expiring_query, first_name, revenue_query, stats_query, type RevenueMonth } from '../api';

// The charts' library is not part of the page's first screen: it is asked
// for as soon as the page's code is in, and the chart draws when it comes.
const revenue_area = import('./revenue-area');
const RevenueArea = lazy_part(() => revenue_area);

/** The chart of today's visits by hour, a lazily loaded part: the page draws it in a boundary. */
type HourBarsPart = ComponentType<{ by_hour: Record<string, number> | undefined; label_every: number; label: string }>;

/**
 * What other parts of the program put on the overview: the single-session
 * sale's button among the quick actions, and the chart of today's visits.
 */
export type OverviewSlots = { dropInButton?: ReactNode; HourBars?: HourBarsPart };

const NONE = '—';

const ACTION_CLASS = 'inline-flex h-10 items-center gap-2 rounded-lg border border-line px-4 text-sm font-semibold text-fg hover:bg-subtle';

function QuickActions({ dropInButton }: { dropInButton?: ReactNode }) {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  return (
    <>
      {can('sell_sessions') && dropInButton && <LazyBoundary fallback={null}>{dropInButton}</LazyBoundary>}
      {can('record_attendance') && (
        <Link to={`/g/${gymId}/scanner`} className={ACTION_CLASS}>
          <ScanLine className="size-4" aria-hidden />
          {t('nav.scanner')}
        </Link>
      )}
      {can('manage_members') && (
        <Link to={`/g/${gymId}/members`} className={ACTION_CLASS}>
          <UserPlus className="size-4" aria-hidden />
          {t('members.add')}
        </Link>
      )}
      {can('manage_gym') && (
        <Link to={`/g/${gymId}/posts`} className={ACTION_CLASS}>
          <Megaphone className="size-4" aria-hidden />
          {t('posts.newPost')}
        </Link>
      )}
    </>
  );
}

function Figures() {
  const { t } = useTranslation();
  const { gymId, currency, can } = useGym();
  const stats = useQuery(stats_query(gymId)).data?.statistics;
  const figure = (value: number | null | undefined) => (value === null || value === undefined ? NONE : value);
  const reports = can('view_reports');
  const pending = figure(stats?.pending_requests);
  return (
    <StatGrid className="mb-6">
      {reports && (
        <StatTile
          label={t('overview.activeMembers')}
          value={figure(stats?.active_members)}
          hint={stats && typeof stats.total_members === 'number' ? t('overview.totalMembers', { count: stats.total_members }) : undefined}
        />
      )}
      <StatTile label={t('overview.checkinsToday')} value={figure(stats?.checkins_today)} />
      {can('approve_requests') ? (
        <Link to={`/g/${gymId}/requests`} className="rounded-xl transition-colors [&:hover>*]:border-primary">
          <StatTile label={t('overview.pendingRequests')} value={pending} />
        </Link>
      ) : (
        <StatTile label={t('overview.pendingRequests')} value={pending} />
      )}
      {reports ? (
        <StatTile
          label={t('overview.revenueThisMonth')}
          value={stats && typeof stats.monthly_revenue === 'number' ? format_money(stats.monthly_revenue, currency) : NONE}
        />
      ) : (
        <StatTile label={t('overview.expiringSoon')} value={figure(stats?.expiring_memberships)} />
      )}
    </StatGrid>
  );
}

function TodayByHour({ HourBars }: { HourBars?: HourBarsPart }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const summary = useQuery(attendance_today_query(gymId)).data?.summary;
  return (
    <Card>
      <CardHeader title={t('overview.todayByHour')} description={summary ? t('overview.uniqueToday', { count: summary.unique_members }) : undefined} />
      <CardBody>
        {HourBars && (
          <LazyBoundary fallback={<div style={{ height: 220 }} />}>
            <HourBars by_hour={summary?.by_hour} label_every={2} label={t('overview.todayByHour')} />
          </LazyBoundary>
        )}
      </CardBody>
    </Card>
  );
}

function ExpiringSoon() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const members = useQuery(expiring_query(gymId)).data?.data;
  return (
    <Card>
      <CardHeader
        title={t('overview.expiringSoon')}
        description={t('overview.expiringHint')}
        action={
          <Link to={`/g/${gymId}/members`} className="text-sm font-medium text-info hover:underline">
            {t('common.viewAll')}
          </Link>
        }
      />
      {members && members.length === 0 && <EmptyState icon={CalendarClock} title={t('overview.noneExpiring')} />}
      {members && members.length > 0 && (
        <ul className="divide-y divide-line">
          {members.map((member) => (
            <li key={member.id}>
              <MemberLinkRow member={member} className="px-5 py-3">
                <div className="shrink-0 text-end">
                  <MembershipSummary membership={member.current_membership} />
                </div>
              </MemberLinkRow>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

/** Six months of money received, as an area; in Arabic the months run right to left. */
function RevenueChart({ months }: { months: RevenueMonth[] }) {
  const { t } = useTranslation();
  return (
    <Card className="mt-6">
      <CardHeader title={t('overview.revenue6Months')} />
      <CardBody>
        <LazyBoundary fallback={<div style={{ height: 260 }} />}>
          <RevenueArea months={months} />
        </LazyBoundary>
      </CardBody>
    </Card>
  );
}

function Revenue() {
  const { gymId } = useGym();
  const months = useQuery(revenue_query(gymId)).data?.chart_data;
  return months ? <RevenueChart months={months} /> : null;
}

/** The gym's dashboard: quick actions, key figures, today by hour, memberships ending soon and revenue. */
export default function OverviewPage({ dropInButton, HourBars }: OverviewSlots) {
  const { t } = useTranslation();
  const { gym, can } = useGym();
  const { user } = useAuth();
  const attendance = can('record_attendance');
  const members = can('manage_members');
  return (
    <>
      <PageHeader
        title={t('overview.hello', { name: first_name(user?.name) })}
        description={<UserText>{gym.name}</UserText>}
        actions={<QuickActions dropInButton={dropInButton} />}
      />
      <Figures />
      {(attendance || members) && (
        <div className={attendance && members ? 'grid gap-6 lg:grid-cols-2' : 'grid gap-6'}>
          {attendance && <TodayByHour HourBars={HourBars} />}
          {members && <ExpiringSoon />}
        </div>
      )}
      {can('view_reports') && <Revenue />}
    </>
  );
}
