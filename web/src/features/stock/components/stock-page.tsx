import { useQuery } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { LoadError, PageHeader, PageLoader, SegmentedTabs } from '@/components/ui';
import { is_tracked, products_query } from '@/lib/products';
import { useGym } from '@/lib/gym';
import type { Product } from '@/lib/shop/types';
import type { Counted } from '../count';
import { CountTab, EMPTY_COUNT, type CountDraft } from './count-tab';
import { HistoryTab } from './history-tab';
import { PurchasesTab } from './purchases-tab';
import { EMPTY_RECEIVE, ReceiveTab, type ReceiveDraft } from './receive-tab';
import { SuppliersTab } from './suppliers-tab';

export const STOCK_TABS = ['receive', 'count', 'history', 'purchases', 'suppliers'] as const;
export type StockTab = (typeof STOCK_TABS)[number];

/** The tab named by the URL's `tab`; any other value, or none, is the receive tab. */
export function stock_tab(value: string | null): StockTab {
  return (STOCK_TABS as readonly string[]).includes(value ?? '') ? (value as StockTab) : 'receive';
}

const NO_PRODUCTS: Product[] = [];

/**
 * The stock of the shop: receive a delivery, count the shelves, the history
 * of every change, the deliveries and the suppliers. The tab lives in the
 * URL and changes in place. The typed delivery and count live here, so
 * they outlast a look at another tab.
 */
export default function StockPage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [params, setParams] = useSearchParams();
  const tab = stock_tab(params.get('tab'));
  const [receive, setReceive] = useState<ReceiveDraft>(EMPTY_RECEIVE);
  const [count, setCount] = useState<CountDraft>(EMPTY_COUNT);
  const needs_products = tab === 'receive' || tab === 'count';
  const products = useQuery({ ...products_query(gymId), enabled: needs_products });
  const all = products.data ?? NO_PRODUCTS;
  const countable = useMemo(() => all.filter((product): product is Counted => product.is_active && is_tracked(product)), [all]);

  function go(next: StockTab) {
    setParams(
      (now) => {
        const updated = new URLSearchParams(now);
        updated.set('tab', next);
        return updated;
      },
      { replace: true },
    );
  }

  let panel;
  if (needs_products && products.isPending) panel = <PageLoader />;
  else if (needs_products && products.isError) panel = <LoadError error={products.error} onRetry={() => void products.refetch()} />;
  else if (tab === 'receive') panel = <ReceiveTab products={all} draft={receive} onDraft={setReceive} onReceived={() => go('purchases')} />;
  else if (tab === 'count') panel = <CountTab products={countable} draft={count} onDraft={setCount} />;
  else if (tab === 'history') panel = <HistoryTab />;
  else if (tab === 'purchases') panel = <PurchasesTab />;
  else panel = <SuppliersTab />;

  return (
    <>
      <PageHeader title={t('stock.title')} description={t('stock.description')} />
      <SegmentedTabs<StockTab> className="mb-4" value={tab} onChange={go} items={STOCK_TABS.map((key) => ({ value: key, label: t(`stock.tabs.${key}`) }))} />
      <div role="tabpanel" aria-label={t(`stock.tabs.${tab}`)}>
        {panel}
      </div>
    </>
  );
}
