import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Printer, ReceiptText, ShoppingCart } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useSearchParams } from 'react-router';
import { toast } from 'sonner';
import { Badge, Button, EmptyState, Input, LoadError, PageHeader, PageLoader, Pagination, Table, Td, Th, UserSentence, UserText, SegmentedTabs } from '@/components/ui';
import { sale_receipt, use_receipt_settings } from '@/lib/receipts';
import { ask_text } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { format_date_time, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { payment_method_label } from '@/lib/i18n/labels';
import type { Order } from '@/lib/shop/types';
import { format_weight, is_weighed } from '@/lib/shop/units';
import { use_debounced } from '@/lib/use-debounced';
import { cancel_order, ORDER_TABS, orders_query, pending_count_query, refresh_shop, type OrderTab } from '../api';
import { receipt_gym } from '../receipt';
import { can_refund, refund_state } from '../refund';
import { HandOverDialog, ItemQuantity } from './hand-over-dialog';
import { ReceiptDialog, use_reprint } from './receipt-dialog';
import { RefundDialog } from './refund-dialog';

const NUMBER_DELAY_MS = 300;

const digits_only = (text: string) => text.replace(/\D/g, '');

/** What a link to the page asks for: the app orders tab (`tab=pending`) or one sale (`number`); null when nothing. */
function link_filter(params: URLSearchParams): { tab: OrderTab; number: string } | null {
  if (!params.has('tab') && !params.has('number')) return null;
  return { tab: params.get('tab') === 'pending' ? 'pending' : 'completed', number: digits_only(params.get('number') ?? '') };
}

/** The moment a row shows: completed, canceled, else ordered. */
function shown_at(order: Order): string | null {
  if (order.status === 'completed') return order.completed_at ?? order.created_at;
  if (order.status === 'canceled') return order.canceled_at ?? order.created_at;
  return order.created_at;
}

type Dialogs = { kind: 'receipt' | 'refund' | 'hand-over'; order: Order } | null;

/** Desk sales and app orders: receipts, refunds, cancels and hand-overs. */
export default function OrdersPage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [params, setParams] = useSearchParams();
  const [tab, setTab] = useState<OrderTab>(() => link_filter(params)?.tab ?? 'completed');
  const [number, setNumber] = useState(() => link_filter(params)?.number ?? '');
  const [date, setDate] = useState('');
  const [page, setPage] = useState(1);
  const [dialog, setDialog] = useState<Dialogs>(null);
  const number_sent = use_debounced(number, NUMBER_DELAY_MS);

  // A link followed while the page is open (a sale number from the stock history).
  const search = params.toString();
  useEffect(() => {
    const asked = link_filter(new URLSearchParams(search));
    if (!asked) return;
    setTab(asked.tab);
    setNumber(asked.number);
    setDate('');
    setPage(1);
  }, [search]);

  const orders = useQuery(orders_query(gymId, { status: tab, page, date, number: number_sent }));
  const pending = useQuery(pending_count_query(gymId));
  const pending_count = pending.data?.meta?.total ?? 0;

  const cancel = useMutation({
    mutationFn: ({ order, reason }: { order: Order; reason: string }) => cancel_order(gymId, order.id, reason),
    onSuccess: () => {
      toast.success(t('shop.orderCanceled'));
      refresh_shop(client, gymId, ['shop-orders']);
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  function change_tab(next: OrderTab) {
    setTab(next);
    setPage(1);
    if (search !== '') setParams({}, { replace: true });
  }

  // Dismissing the question does nothing; an empty answer cancels without a reason.
  async function ask_cancel(order: Order) {
    const reason = await ask_text({
      message: t('shop.saleNo', { number: order.number }),
      label: t('shop.cancelReason'),
      confirm_label: t('common.cancel'),
      cancel_label: t('common.close'),
      danger: true,
      max_length: 255,
    });
    if (reason !== null) cancel.mutate({ order, reason });
  }

  const answer = orders.data;
  let content;
  if (orders.isPending) content = <PageLoader />;
  else if (!answer) content = <LoadError error={orders.error} onRetry={() => void orders.refetch()} />;
  else if (answer.data.length === 0)
    content = <EmptyState icon={ReceiptText} title={t(`shop.noOrders.${tab}`)} description={tab === 'pending' ? t('shop.noOrdersHint') : undefined} />;
  else
    content = (
      <>
        <Table aria-busy={orders.isPlaceholderData || undefined}>
          <thead>
            <tr>
              <Th>#</Th>
              <Th>{tab === 'pending' ? t('shop.ordered') : t('shop.date')}</Th>
              <Th>{t('shop.customer')}</Th>
              <Th>{t('shop.items')}</Th>
              <Th>{t('shop.total')}</Th>
              <Th />
            </tr>
          </thead>
          <tbody>
            {answer.data.map((order) => (
              <OrderRow
                key={order.id}
                order={order}
                canceling={cancel.isPending}
                onOpen={(kind) => (kind === 'cancel' ? void ask_cancel(order) : setDialog({ kind, order }))}
              />
            ))}
          </tbody>
        </Table>
        <Pagination page={page} lastPage={answer.meta.last_page} onPage={setPage} />
      </>
    );

  return (
    <>
      <PageHeader
        title={t('shop.ordersTitle')}
        description={t('shop.ordersDescription')}
        actions={
          <Link
            to={`/g/${gymId}/shop/sell`}
            className="inline-flex h-10 items-center gap-2 rounded-lg bg-primary px-4 text-sm font-semibold text-on-primary hover:bg-primary-strong"
          >
            <ShoppingCart className="size-4" aria-hidden />
            {t('nav.sell')}
          </Link>
        }
      />
      <div className="mb-4 flex flex-wrap items-center justify-between gap-3">
        <SegmentedTabs
          value={tab}
          onChange={change_tab}
          items={ORDER_TABS.map((key) => ({ value: key, label: t(`shop.status.${key}`), badge: key === 'pending' && pending_count > 0 ? pending_count : null }))}
        />
        <div className="flex flex-wrap items-center gap-2">
          <Input
            className="w-32"
            inputMode="numeric"
            aria-label={t('shop.saleNumber')}
            placeholder={t('shop.saleNumber')}
            value={number}
            onChange={(event) => {
              setNumber(digits_only(event.target.value));
              setPage(1);
            }}
          />
          <Input
            type="date"
            className="w-auto"
            aria-label={t('shop.date')}
            value={date}
            onChange={(event) => {
              setDate(event.target.value);
              setPage(1);
            }}
          />
          <Button
            variant="ghost"
            size="sm"
            disabled={number === '' && date === ''}
            onClick={() => {
              setNumber('');
              setDate('');
              setPage(1);
            }}
          >
            {t('common.clear')}
          </Button>
        </div>
      </div>
      {content}
      {dialog?.kind === 'receipt' && <ReceiptDialog order={dialog.order} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'refund' && <RefundDialog order={dialog.order} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'hand-over' && <HandOverDialog order={dialog.order} onClose={() => setDialog(null)} />}
    </>
  );
}

type RowProps = {
  order: Order;
  canceling: boolean;
  onOpen(kind: 'receipt' | 'refund' | 'hand-over' | 'cancel'): void;
};

function OrderRow({ order, canceling, onOpen }: RowProps) {
  const { t } = useTranslation();
  const gym = useGym();
  const { gymId, currency, can } = gym;
  const { footer } = use_receipt_settings();
  const reprint = use_reprint();
  const paid = Number(order.amount_paid) || 0;
  const owed = order.status === 'completed' && paid < order.total ? Math.round((order.total - paid) * 100) / 100 : 0;
  const refund = refund_state(order);
  return (
    <tr>
      <Td className="whitespace-nowrap">
        <div className="flex items-center gap-2">
          <span className="font-semibold tabular-nums">#{order.number}</span>
          <Badge tone={order.source === 'app' ? 'info' : 'neutral'}>{t(`shop.source.${order.source}`)}</Badge>
        </div>
      </Td>
      <Td className="whitespace-nowrap">
        <div className="tabular-nums">{format_date_time(shown_at(order))}</div>
        {order.recorded_by && (
          <div className="text-xs text-muted">
            <UserSentence text={([name]) => t('shop.by', { name })} values={[order.recorded_by.name]} />
          </div>
        )}
      </Td>
      <Td>
        {order.member ? (
          <Link to={`/g/${gymId}/members/${order.member.id}`} className="font-medium text-fg hover:underline">
            <UserText>{order.member.full_name}</UserText>
          </Link>
        ) : (
          <span className="text-muted">{t('shop.walkIn')}</span>
        )}
      </Td>
      <Td>
        <ul className="flex flex-col gap-0.5">
          {order.items.map((item) => (
            <li key={item.id}>
              <ItemQuantity item={item} /> <UserText>{item.name}</UserText>
              {item.refunded_quantity > 0 && (
                <span className="text-muted">
                  {' ('}
                  {is_weighed(item)
                    ? t('shop.returnedWeight', { weight: format_weight(item.refunded_quantity) })
                    : t('shop.returnedCount', { count: item.refunded_quantity })}
                  {')'}
                </span>
              )}
            </li>
          ))}
        </ul>
        {order.note?.trim() && (
          <p className="mt-1 text-xs text-muted">
            “<UserText>{order.note.trim()}</UserText>”
          </p>
        )}
        {order.cancel_reason?.trim() && (
          <p className="mt-1 text-xs text-danger">
            <UserText>{order.cancel_reason.trim()}</UserText>
          </p>
        )}
      </Td>
      <Td className="whitespace-nowrap">
        <div className="font-semibold tabular-nums">{format_money(order.total, currency)}</div>
        {order.discount > 0 && <div className="text-xs text-muted">{t('shop.discountOf', { amount: format_money(order.discount, currency) })}</div>}
        {order.status === 'completed' && order.payment_method && <div className="text-xs text-muted">{payment_method_label(t, order.payment_method)}</div>}
        {owed > 0 && <div className="text-xs text-warning">{t('shop.owes', { amount: format_money(owed, currency) })}</div>}
        {refund === 'all' && <Badge tone="danger">{t('shop.refundedAll')}</Badge>}
        {refund === 'part' && <Badge tone="warning">{t('shop.refundedPart', { amount: format_money(order.refunded_amount, currency) })}</Badge>}
      </Td>
      <Td className="text-end">
        <div className="flex flex-wrap justify-end gap-1">
          {order.status === 'completed' && (
            <>
              <Button variant="ghost" size="sm" onClick={() => onOpen('receipt')}>
                <ReceiptText className="size-4" aria-hidden />
                {t('shop.receipt')}
              </Button>
              <Button variant="ghost" size="sm" loading={reprint.isPending} onClick={() => reprint.mutate(sale_receipt(order, receipt_gym(gym), footer))}>
                <Printer className="size-4" aria-hidden />
                {t('shop.reprint')}
              </Button>
              {can('manage_shop') && can_refund(order) && (
                <Button variant="outline" size="sm" onClick={() => onOpen('refund')}>
                  {t('shop.refund')}
                </Button>
              )}
            </>
          )}
          {order.status === 'pending' && (
            <>
              <Button variant="ghost" size="sm" className="text-danger" disabled={canceling} onClick={() => onOpen('cancel')}>
                {t('common.cancel')}
              </Button>
              <Button size="sm" onClick={() => onOpen('hand-over')}>
                <ShoppingCart className="size-4" aria-hidden />
                {t('shop.handOver')}
              </Button>
            </>
          )}
        </div>
      </Td>
    </tr>
  );
}
