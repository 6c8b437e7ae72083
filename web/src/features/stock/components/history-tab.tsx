import { useQuery } from '@tanstack/react-query';
import { History } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Card, EmptyState, LoadError, Pagination, Select, Spinner } from '@/components/ui';
import { HISTORY_REASONS, movements_query } from '@/lib/products';
import { MovementsTable } from '@/components/products';
import { useGym } from '@/lib/gym';

/** Every stock change of the gym, newest first, by reason. */
export function HistoryTab() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [reason, setReason] = useState('');
  const [page, setPage] = useState(1);
  const movements = useQuery(movements_query(gymId, { reason: reason || null, page }));
  const rows = movements.data?.data ?? [];

  return (
    <Card className="p-4">
      <div className="mb-4 flex items-center gap-3">
        <Select
          className="max-w-56"
          value={reason}
          aria-label={t('stock.reason')}
          onChange={(event) => {
            setReason(event.target.value);
            setPage(1);
          }}
        >
          <option value="">{t('stock.allReasons')}</option>
          {HISTORY_REASONS.map((key) => (
            <option key={key} value={key}>
              {t(`stock.reasons.${key}`)}
            </option>
          ))}
        </Select>
        {movements.isFetching && (
          <span role="status">
            <Spinner />
          </span>
        )}
      </div>
      {movements.isPending ? null : movements.isError ? (
        <LoadError error={movements.error} onRetry={() => void movements.refetch()} />
      ) : rows.length === 0 ? (
        <EmptyState icon={History} title={t('stock.noMovements')} />
      ) : (
        <>
          <MovementsTable rows={rows} withProduct />
          <Pagination page={page} lastPage={movements.data.meta.last_page} onPage={setPage} total={`${t('stock.tabs.history')}: ${movements.data.meta.total}`} />
        </>
      )}
    </Card>
  );
}
