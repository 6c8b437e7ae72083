import { useQuery } from '@tanstack/react-query';
import { Banknote, CalendarCheck, HandCoins, ReceiptText, Undo2, Users } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import {
  Badge,
  Card,
  CardBody,
  CardHeader,
  EmptyState,
  LoadError,
  MemberLinkRow,
  PageHeader,
  PageLoader,
  Pagination,
  StatGrid,
  StatTile,
  Table,
  Td,
  Th,
  UserText,
} from '@/components/ui';
import { SegmentedTabs } from '@/components/ui';
import { format_date, format_money } from '@/lib/format';
import { useGym, use_gym_today } from '@/lib/gym';
import { debtors_query, finances_query, payments_query, sold_subscriptions_query, type FinanceSummary } from '../api';
import { method_rows, source_label, source_rows } from '../shares';
import { is_valid_period, preset_range, type Period } from '@/lib/periods';
import { MoneyChart } from './money-chart';
import { NONE, use_method_label } from './payment-cells';
import { PaymentsTable } from './payments-table';
import { PeriodInputs } from '@/components/finances/period-inputs';
import { Shares } from '@/components/finances/shares';

const TABS = ['debtsPaid', 'owing', 'subscriptions', 'plans'] as const;
type Tab = (typeof TABS)[number];

function Figures({ summary }: { summary: FinanceSummary }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const money = (amount: number) => format_money(amount, currency);
  const debt = summary.by_source.find((row) => row.source === 'debt');
  const subscriptions = summary.subscriptions;
  return (
    <StatGrid className="xl:grid-cols-3">
      <StatTile icon={Banknote} label={t('finances.moneyIn')} value={money(summary.money_in)} hint={t('finances.paymentsCount', { count: summary.payments_count })} />
      <StatTile icon={HandCoins} label={t('finances.debtsCollected')} value={money(debt?.amount ?? 0)} hint={t('finances.paymentsCount', { count: debt?.count ?? 0 })} />
      <StatTile icon={Undo2} label={t('finances.refunded')} value={money(summary.refunded)} hint={t('finances.paymentsCount', { count: summary.refunds_count })} />
      <StatTile icon={Users} label={t('finances.stillOwed')} value={money(summary.debts.outstanding)} hint={t('finances.debtors', { count: summary.debts.debtors })} />
      <StatTile
        icon={ReceiptText}
        label={t('finances.subscriptionsSold')}
        value={subscriptions.sold}
        hint={t('finances.soldHint', { value: money(subscriptions.value), count: subscriptions.canceled })}
      />
      <StatTile icon={CalendarCheck} label={t('finances.activeNow')} value={subscriptions.active} hint={t('finances.expiringHint', { count: subscriptions.expiring })} />
    </StatGrid>
  );
}

function DebtsPaidTab({ period }: { period: Period }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [page, setPage] = useState(1);
  const list = useQuery(payments_query(gymId, { ...period, page, source: 'debt' }));
  if (list.isPending) return <PageLoader />;
  if (list.isError) return <LoadError error={list.error} onRetry={() => void list.refetch()} />;
  if (list.data.data.length === 0) return <EmptyState title={t('finances.noDebtsPaid')} />;
  return (
    <>
      <PaymentsTable payments={list.data.data} label={t('finances.tabs.debtsPaid')} />
      <Pagination page={list.data.meta.current_page} lastPage={list.data.meta.last_page} onPage={setPage} />
    </>
  );
}

function OwingTab() {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const [page, setPage] = useState(1);
  const list = useQuery(debtors_query(gymId, page));
  if (list.isPending) return <PageLoader />;
  if (list.isError) return <LoadError error={list.error} onRetry={() => void list.refetch()} />;
  if (list.data.data.length === 0) return <EmptyState title={t('finances.nobodyOwes')} />;
  return (
    <>
      <ul className="divide-y divide-line" aria-label={t('finances.tabs.owing')}>
        {list.data.data.map((member) => (
          <li key={member.id}>
            <MemberLinkRow member={member} className="px-2 py-2.5" nameClassName="font-medium text-fg" noPhone={<span className="text-xs text-muted">{NONE}</span>}>
              <span className="whitespace-nowrap font-semibold tabular-nums text-danger">{format_money(member.balance_due, currency)}</span>
            </MemberLinkRow>
          </li>
        ))}
      </ul>
      <Pagination page={list.data.meta.current_page} lastPage={list.data.meta.last_page} onPage={setPage} />
    </>
  );
}

function SubscriptionsTab({ period }: { period: Period }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const [page, setPage] = useState(1);
  const list = useQuery(sold_subscriptions_query(gymId, period, page));
  if (list.isPending) return <PageLoader />;
  if (list.isError) return <LoadError error={list.error} onRetry={() => void list.refetch()} />;
  if (list.data.data.length === 0) return <EmptyState title={t('finances.noSubscriptions')} />;
  return (
    <>
      <Table aria-label={t('finances.tabs.subscriptions')}>
        <thead>
          <tr>
            <Th>{t('finances.soldOn')}</Th>
            <Th>{t('members.member')}</Th>
            <Th>{t('terms.plan')}</Th>
            <Th>{t('terms.endDate')}</Th>
            <Th>{t('finances.soldBy')}</Th>
            <Th className="text-end">{t('finances.paidOfPrice')}</Th>
          </tr>
        </thead>
        <tbody>
          {list.data.data.map((sold) => {
            const plan = [sold.plan_name ?? t('terms.custom'), sold.group_name].filter(Boolean).join(' · ');
            const paid = format_money(sold.amount_paid, currency);
            return (
              <tr key={sold.id}>
                <Td className="whitespace-nowrap">{format_date(sold.created_at)}</Td>
                <Td>
                  {sold.member ? (
                    <Link to={`/g/${gymId}/members/${sold.member.id}`} className="font-medium text-fg hover:underline">
                      <UserText>{sold.member.full_name}</UserText>
                    </Link>
                  ) : (
                    NONE
                  )}
                </Td>
                <Td>
                  <div className="flex flex-wrap items-center gap-2">
                    <UserText>{plan}</UserText>
                    {sold.status === 'canceled' && <Badge tone="neutral">{t('membershipStatus.canceled')}</Badge>}
                  </div>
                </Td>
                <Td className="whitespace-nowrap">{format_date(sold.end_date)}</Td>
                <Td>{sold.sold_by ? <UserText>{sold.sold_by}</UserText> : NONE}</Td>
                <Td className="whitespace-nowrap text-end tabular-nums">
                  {Number(sold.amount_paid) === Number(sold.price) ? paid : `${paid} / ${format_money(sold.price, currency)}`}
                </Td>
              </tr>
            );
          })}
        </tbody>
      </Table>
      <Pagination page={list.data.meta.current_page} lastPage={list.data.meta.last_page} onPage={setPage} />
    </>
  );
}

function PlansTab({ summary }: { summary: FinanceSummary }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const plans = summary.subscriptions.by_plan;
  if (plans.length === 0) return <EmptyState title={t('finances.noSubscriptions')} />;
  return (
    <Table aria-label={t('finances.tabs.plans')}>
      <thead>
        <tr>
          <Th>{t('terms.plan')}</Th>
          <Th className="text-end">{t('finances.sold')}</Th>
          <Th className="text-end">{t('finances.value')}</Th>
        </tr>
      </thead>
      <tbody>
        {plans.map((plan) => (
          <tr key={plan.plan_id ?? 'custom'}>
            <Td>{plan.plan_id === null ? t('terms.custom') : plan.name ? <UserText>{plan.name}</UserText> : NONE}</Td>
            <Td className="text-end tabular-nums">{plan.count}</Td>
            <Td className="whitespace-nowrap text-end tabular-nums">{format_money(plan.amount, currency)}</Td>
          </tr>
        ))}
      </tbody>
    </Table>
  );
}

function DetailTabs({ period, summary }: { period: Period; summary: FinanceSummary }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [tab, setTab] = useState<Tab>('debtsPaid');
  // A new period starts the paged tabs again from their first page.
  const key = `${period.start_date}/${period.end_date}`;
  return (
    <Card>
      <div className="flex flex-wrap items-center justify-between gap-3 border-b border-line px-5 py-3">
        <SegmentedTabs<Tab> value={tab} onChange={setTab} items={TABS.map((value) => ({ value, label: t(`finances.tabs.${value}`) }))} />
        <Link to={`/g/${gymId}/payments`} className="text-sm font-semibold text-fg hover:underline">
          {t('finances.allPayments')}
        </Link>
      </div>
      <CardBody role="tabpanel" aria-label={t(`finances.tabs.${tab}`)}>
        {tab === 'debtsPaid' && <DebtsPaidTab key={key} period={period} />}
        {tab === 'owing' && <OwingTab />}
        {tab === 'subscriptions' && <SubscriptionsTab key={key} period={period} />}
        {tab === 'plans' && <PlansTab summary={summary} />}
      </CardBody>
    </Card>
  );
}

function Summary({ period }: { period: Period }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const summary = useQuery(finances_query(gymId, period));
  const method_label = use_method_label();
  if (summary.isPending) return <PageLoader />;
  if (summary.isError) return <LoadError error={summary.error} onRetry={() => void summary.refetch()} />;
  const data = summary.data;
  const methods = method_rows(data, method_label);
  return (
    <div className="space-y-6">
      <Figures summary={data} />
      <Card>
        <CardHeader title={t('finances.moneyInOverTime')} />
        <CardBody>
          <MoneyChart data={data.chart} label={t('finances.moneyInOverTime')} />
        </CardBody>
      </Card>
      <div className="grid gap-6 lg:grid-cols-2">
        <Card>
          <CardHeader title={t('finances.bySource')} />
          <CardBody>
            <Shares rows={source_rows(data, (source) => source_label(t, source))} total={data.money_in} />
          </CardBody>
        </Card>
        <Card>
          <CardHeader title={t('finances.byMethod')} />
          <CardBody>
            <Shares rows={methods} total={data.money_in} />
          </CardBody>
        </Card>
      </div>
      <DetailTabs period={period} summary={data} />
    </div>
  );
}

/** What came in over a period, by source and method, what is owed, and the subscriptions sold. */
export default function FinancesPage() {
  const { t } = useTranslation();
  const today = use_gym_today();
  const [period, setPeriod] = useState<Period>(() => preset_range('thisMonth', today));
  return (
    <>
      <PageHeader title={t('finances.title')} description={t('finances.description')} />
      <PeriodInputs value={period} onChange={setPeriod} className="mb-6" />
      {is_valid_period(period) ? <Summary period={period} /> : <EmptyState title={t('finances.pickPeriod')} />}
    </>
  );
}
