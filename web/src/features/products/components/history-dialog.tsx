import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog, EmptyState, LoadError, Pagination, Spinner } from '@/components/ui';
import { useGym } from '@/lib/gym';
import type { Product } from '@/lib/shop/types';
import { is_tracked, movements_query } from '@/lib/products/catalog';
import { MovementsTable } from '@/components/products/movements-table';

/** One product's stock changes, newest first, a page at a time. */
export function HistoryDialog({ product, onClose }: { product: Product; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [page, setPage] = useState(1);
  const movements = useQuery(movements_query(gymId, { product_id: product.id, page }));
  const rows = movements.data?.data ?? [];

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={t('stock.historyOf', { name: product.name })} size="xl">
      {movements.isPending ? (
        <div className="flex justify-center py-10" role="status">
          <Spinner />
        </div>
      ) : movements.isError ? (
        <LoadError error={movements.error} onRetry={() => void movements.refetch()} />
      ) : rows.length === 0 ? (
        <EmptyState title={t('stock.noMovements')} description={is_tracked(product) ? undefined : t('shop.noStockTracking')} />
      ) : (
        <>
          <MovementsTable rows={rows} />
          <Pagination page={page} lastPage={movements.data.meta.last_page} onPage={setPage} />
        </>
      )}
    </Dialog>
  );
}
