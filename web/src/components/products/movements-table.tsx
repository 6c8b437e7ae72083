import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Badge, Table, Td, Th, UserText, type BadgeTone } from '@/components/ui';
import { format_date_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { StockMovement } from '@/lib/shop/types';
import { format_quantity, is_weighed } from '@/lib/shop/units';

function reason_tone(movement: StockMovement): BadgeTone {
  if (movement.change > 0) return 'success';
  if (movement.reason === 'sale') return 'neutral';
  return 'warning';
}

/** Stock changes, newest first as given; `withProduct` adds the product column. */
export function MovementsTable({ rows, withProduct = false }: { rows: readonly StockMovement[]; withProduct?: boolean }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  return (
    <Table>
      <thead>
        <tr>
          <Th>{t('shop.date')}</Th>
          {withProduct && <Th>{t('shop.product')}</Th>}
          <Th>{t('stock.reason')}</Th>
          <Th className="text-end">{t('stock.change')}</Th>
          <Th className="text-end">{t('stock.after')}</Th>
          <Th>{t('stock.by')}</Th>
        </tr>
      </thead>
      <tbody>
        {rows.map((movement) => {
          const weighed = is_weighed(movement.product ?? {});
          return (
            <tr key={movement.id}>
              <Td className="whitespace-nowrap">{format_date_time(movement.created_at)}</Td>
              {withProduct && <Td>{movement.product ? <UserText>{movement.product.name}</UserText> : '—'}</Td>}
              <Td>
                <div className="flex flex-wrap items-center gap-x-2 gap-y-1">
                  <Badge tone={reason_tone(movement)}>{t(`stock.reasons.${movement.reason}`)}</Badge>
                  {movement.order && (
                    <Link
                      to={`/g/${gymId}/shop/orders?number=${encodeURIComponent(String(movement.order.number))}`}
                      className="text-sm font-medium text-info hover:underline"
                    >
                      #{movement.order.number}
                    </Link>
                  )}
                  {movement.purchase && <span className="text-sm text-muted">{t('stock.purchaseNo', { number: movement.purchase.number })}</span>}
                  {movement.note && <UserText className="text-sm text-muted">{movement.note}</UserText>}
                </div>
              </Td>
              <Td className="text-end tabular-nums" dir="ltr">
                {format_quantity(movement.change, weighed, { sign: true })}
              </Td>
              <Td className="text-end tabular-nums">{movement.stock_after === null ? '—' : format_quantity(movement.stock_after, weighed)}</Td>
              <Td>{movement.user?.name ?? '—'}</Td>
            </tr>
          );
        })}
      </tbody>
    </Table>
  );
}
