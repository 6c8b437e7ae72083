import { useQuery } from '@tanstack/react-query';
import { Truck } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Card, EmptyState, LoadError, Pagination, Spinner, Table, Td, Th, UserText } from '@/components/ui';
import { format_date_time, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { format_quantity, format_weight, is_weighed, price_label } from '@/lib/shop/units';
import { purchases_query, type Delivery } from '../api';

/** The deliveries received, newest first. */
export function PurchasesTab() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [page, setPage] = useState(1);
  const purchases = useQuery(purchases_query(gymId, page));
  const rows = purchases.data?.data ?? [];

  if (purchases.isPending) {
    return (
      <div className="flex justify-center py-10" role="status">
        <Spinner />
      </div>
    );
  }
  if (purchases.isError) return <LoadError error={purchases.error} onRetry={() => void purchases.refetch()} />;

  return (
    <Card className="p-4">
      {rows.length === 0 ? (
        <EmptyState icon={Truck} title={t('stock.noPurchases')} />
      ) : (
        <>
          <Table>
            <thead>
              <tr>
                <Th>#</Th>
                <Th>{t('shop.date')}</Th>
                <Th>{t('stock.supplier')}</Th>
                <Th>{t('shop.items')}</Th>
                <Th className="text-end">{t('shop.total')}</Th>
                <Th>{t('stock.by')}</Th>
              </tr>
            </thead>
            <tbody>
              {rows.map((delivery) => (
                <DeliveryRow key={delivery.id} delivery={delivery} />
              ))}
            </tbody>
          </Table>
          <Pagination page={page} lastPage={purchases.data.meta.last_page} onPage={setPage} total={`${t('stock.purchasesCount')}: ${purchases.data.meta.total}`} />
        </>
      )}
    </Card>
  );
}

function DeliveryRow({ delivery }: { delivery: Delivery }) {
  const { currency } = useGym();
  return (
    <tr>
      <Td className="font-semibold tabular-nums">{delivery.number}</Td>
      <Td className="whitespace-nowrap">{format_date_time(delivery.received_at)}</Td>
      <Td>{delivery.supplier ? <UserText>{delivery.supplier.name}</UserText> : '—'}</Td>
      <Td>
        <ul className="flex flex-col gap-0.5 text-sm">
          {delivery.items.map((item, index) => {
            const weighed = is_weighed(item);
            return (
              <li key={`${item.product_id}-${index}`}>
                <span className="tabular-nums">{weighed ? format_weight(item.quantity) : `${format_quantity(item.quantity, false)} ×`}</span>{' '}
                <UserText>{item.name}</UserText>
                {item.unit_cost !== null && item.unit_cost !== undefined && (
                  <span className="text-muted">
                    {' · '}
                    {price_label(item.unit_cost, currency, weighed)}
                  </span>
                )}
              </li>
            );
          })}
        </ul>
        {delivery.note && (
          <p className="mt-1 text-xs text-muted">
            “<UserText>{delivery.note}</UserText>”
          </p>
        )}
      </Td>
      <Td className="whitespace-nowrap text-end font-semibold tabular-nums">{format_money(delivery.total, currency)}</Td>
      <Td>{delivery.recorded_by?.name ?? '—'}</Td>
    </tr>
  );
}
