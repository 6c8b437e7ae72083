import { useQuery } from '@tanstack/react-query';
import { Banknote, ReceiptText } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Card, EmptyState, LoadError, PageHeader, PageLoader, Pagination, StatGrid, StatTile } from '@/components/ui';
import { format_money } from '@/lib/format';
import { useGym, use_gym_today } from '@/lib/gym';
import { payments_query, payments_total_query } from '../api';
import { is_valid_period, preset_range, type Period } from '@/lib/periods';
import { NONE } from './payment-cells';
import { PaymentsTable } from './payments-table';
import { PeriodInputs } from '@/components/finances/period-inputs';

/** The period's two figures; the total is the server's sum of every succeeded payment of the period. */
function Figures({ period, count }: { period: Period; count: number | undefined }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const total = useQuery(payments_total_query(gymId, period));
  return (
    <StatGrid className="mb-6 xl:grid-cols-2">
      <StatTile
        icon={Banknote}
        label={t('payments.totalCollected')}
        value={total.data === undefined ? NONE : format_money(total.data, currency)}
        hint={t('payments.refundedHint')}
      />
      <StatTile icon={ReceiptText} label={t('payments.count')} value={count ?? NONE} />
    </StatGrid>
  );
}

/** Every payment of a period, the first of this month to today at first. */
export default function PaymentsPage() {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const today = use_gym_today();
  const [period, setPeriod] = useState<Period>(() => preset_range('thisMonth', today));
  const [page, setPage] = useState(1);
  const valid = is_valid_period(period);
  const list = useQuery({ ...payments_query(gymId, { ...period, page }), enabled: valid });

  function change_period(next: Period) {
    setPeriod(next);
    setPage(1);
  }

  let body;
  if (!valid) body = <EmptyState title={t('finances.pickPeriod')} />;
  else if (list.isPending) body = <PageLoader />;
  else if (list.isError) body = <LoadError error={list.error} onRetry={() => void list.refetch()} />;
  else if (list.data.data.length === 0) body = <EmptyState title={t('payments.empty')} />;
  else {
    body = (
      <>
        <PaymentsTable payments={list.data.data} label={t('payments.title')} purpose />
        <Pagination page={list.data.meta.current_page} lastPage={list.data.meta.last_page} onPage={setPage} />
      </>
    );
  }

  return (
    <>
      <PageHeader title={t('payments.title')} description={t('payments.description')} />
      <PeriodInputs value={period} onChange={change_period} presets={false} className="mb-6" />
      {can('view_reports') && valid && <Figures period={period} count={list.isPlaceholderData ? undefined : list.data?.meta.total} />}
      <Card className="p-2">{body}</Card>
    </>
  );
}
