import { useQuery } from '@tanstack/react-query';
import { Boxes, ClipboardList, History, Package, PackageOpen, Pencil, Plus, Search, SlidersHorizontal, TriangleAlert, Wallet, CalendarClock } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Button, Card, EmptyState, Input, LoadError, PageHeader, PageLoader, StatGrid, StatTile, Table, Td, Th, UserText } from '@/components/ui';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { Product } from '@/lib/shop/types';
import { format_quantity, format_weight, is_weighed, price_label } from '@/lib/shop/units';
import { CATEGORIES, category_label, products_query, text_filter } from '@/lib/products/catalog';
import { margin_percent } from '../product-form';
import { filter_counts, matches_filter, PRODUCT_FILTERS, stock_figures, type ProductFilter } from '../stock';
import { AdjustStockDialog } from './adjust-stock-dialog';
import { HistoryDialog } from './history-dialog';
import { ProductDialog } from './product-dialog';
import { CategoryChips, ProductBadges, ProductImage } from '@/components/products/shared-b';
import { SegmentedTabs } from '@/components/ui/segmented-tabs';

const link_button = 'inline-flex h-10 items-center gap-2 rounded-lg border border-line px-4 text-sm font-semibold text-fg hover:bg-subtle';

type Editing = { product: Product | null } | null;

/** The catalogue with its stock: figures, filters, and each product's dialogs. */
export default function ProductsPage() {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const products = useQuery(products_query(gymId));
  const [filter, setFilter] = useState<ProductFilter>('all');
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<string | null>(null);
  const [editing, setEditing] = useState<Editing>(null);
  const [adjusting, setAdjusting] = useState<Product | null>(null);
  const [history, setHistory] = useState<Product | null>(null);

  const list = useMemo(() => products.data ?? [], [products.data]);
  const figures = useMemo(() => stock_figures(list), [list]);
  const counts = useMemo(() => filter_counts(list), [list]);
  const categories = useMemo(() => {
    const present = [...new Set(list.map((product) => product.category))];
    const rank = (category: string) => {
      const index = (CATEGORIES as readonly string[]).indexOf(category);
      return index < 0 ? CATEGORIES.length : index;
    };
    return present.sort((a, b) => rank(a) - rank(b));
  }, [list]);
  const shown = list.filter((product) => matches_filter(product, filter) && text_filter(product, search) && (category === null || product.category === category));

  const new_product = (
    <Button onClick={() => setEditing({ product: null })}>
      <Plus className="size-4" aria-hidden />
      {t('shop.newProduct')}
    </Button>
  );

  const header = (
    <PageHeader
      title={t('shop.productsTitle')}
      description={t('shop.productsDescription')}
      actions={
        <>
          <Link to={`/g/${gymId}/shop/stock?tab=receive`} className={link_button}>
            <PackageOpen className="size-4" aria-hidden />
            {t('stock.receive')}
          </Link>
          <Link to={`/g/${gymId}/shop/stock?tab=count`} className={link_button}>
            <ClipboardList className="size-4" aria-hidden />
            {t('stock.count')}
          </Link>
          {new_product}
        </>
      }
    />
  );

  const dialogs = (
    <>
      <ProductDialog open={editing !== null} product={editing?.product ?? null} onClose={() => setEditing(null)} />
      {adjusting && <AdjustStockDialog product={adjusting} onClose={() => setAdjusting(null)} />}
      {history && <HistoryDialog product={history} onClose={() => setHistory(null)} />}
    </>
  );

  if (products.isPending) return <PageLoader />;
  if (products.isError) return <LoadError heading="h1" error={products.error} onRetry={() => void products.refetch()} />;

  if (list.length === 0) {
    return (
      <>
        {header}
        <Card>
          <EmptyState icon={Package} title={t('shop.emptyAdmin')} description={t('shop.emptyAdminBody')} action={new_product} />
        </Card>
        {dialogs}
      </>
    );
  }

  const units_hint = t('shop.kpi.units', { count: figures.units }) + (figures.grams > 0 ? ` · ${format_weight(figures.grams)}` : '');
  const tabs = PRODUCT_FILTERS.filter((key) => key === 'all' || counts[key] > 0 || key === filter).map((key) => ({
    value: key,
    label: `${t(`shop.filters.${key}`)} · ${counts[key]}`,
  }));

  return (
    <>
      {header}
      <StatGrid className="mb-6">
        <StatTile icon={Boxes} label={t('shop.kpi.products')} value={figures.products} hint={units_hint} />
        <StatTile
          icon={Wallet}
          label={t('shop.kpi.valueAtCost')}
          value={format_money(figures.valueAtCost, currency)}
          hint={t('shop.kpi.valueAtPrice', { value: format_money(figures.valueAtPrice, currency) })}
        />
        <StatTile icon={TriangleAlert} label={t('shop.kpi.toReorder')} value={figures.low + figures.out} hint={t('shop.kpi.outHint', { count: figures.out })} />
        <StatTile icon={CalendarClock} label={t('shop.kpi.expiring')} value={figures.expiring} hint={t('shop.kpi.expiringHint')} />
      </StatGrid>

      <Card className="p-4">
        <div className="flex flex-col gap-3">
          <SegmentedTabs<ProductFilter> value={filter} onChange={setFilter} items={tabs} />
          <div className="relative max-w-sm">
            <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted" aria-hidden />
            <Input
              type="search"
              className="ps-9"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
              placeholder={t('shop.searchProducts')}
              aria-label={t('shop.searchProducts')}
            />
          </div>
          {categories.length > 1 && <CategoryChips value={category} onChange={setCategory} categories={categories} />}
        </div>

        {shown.length === 0 ? (
          <EmptyState title={t('shop.noMatch')} />
        ) : (
          <div className="mt-4">
            <Table>
              <thead>
                <tr>
                  <Th>{t('shop.product')}</Th>
                  <Th className="text-end">{t('shop.priceShort')}</Th>
                  <Th className="text-end">{t('shop.cost')}</Th>
                  <Th className="text-end">{t('shop.margin')}</Th>
                  <Th className="text-end">{t('shop.stock')}</Th>
                  <Th>
                    <span className="sr-only">{t('common.edit')}</span>
                  </Th>
                </tr>
              </thead>
              <tbody>
                {shown.map((product) => (
                  <ProductRow
                    key={product.id}
                    product={product}
                    currency={currency}
                    onEdit={() => setEditing({ product })}
                    onAdjust={() => setAdjusting(product)}
                    onHistory={() => setHistory(product)}
                  />
                ))}
              </tbody>
            </Table>
          </div>
        )}
      </Card>
      {dialogs}
    </>
  );
}

function ProductRow({ product, currency, onEdit, onAdjust, onHistory }: { product: Product; currency: string; onEdit(): void; onAdjust(): void; onHistory(): void }) {
  const { t } = useTranslation();
  const weighed = is_weighed(product);
  const tracked = product.stock !== null && product.stock !== undefined;
  const cost = product.cost_price ?? null;
  const margin = margin_percent(product.price, cost);
  return (
    <tr>
      <Td>
        <button type="button" onClick={onEdit} className="flex items-center gap-3 text-start">
          <ProductImage product={product} />
          <span className="flex min-w-0 flex-col gap-1">
            <UserText className="font-semibold">{product.name}</UserText>
            <span className="text-xs text-muted">
              {category_label(t, product.category)}
              {product.sku && (
                <>
                  {' · '}
                  <bdi dir="ltr">{product.sku}</bdi>
                </>
              )}
            </span>
            <ProductBadges product={product} />
          </span>
        </button>
      </Td>
      <Td className="whitespace-nowrap text-end tabular-nums">{price_label(product.price, currency, weighed)}</Td>
      <Td className="whitespace-nowrap text-end tabular-nums">{cost === null ? '—' : format_money(cost, currency)}</Td>
      <Td className="text-end tabular-nums">{margin === null ? '—' : `${margin}%`}</Td>
      <Td className="text-end">
        {tracked ? (
          <button type="button" onClick={onAdjust} className="rounded-md px-2 py-1 font-semibold tabular-nums hover:bg-subtle">
            {format_quantity(product.stock!, weighed)}
          </button>
        ) : (
          <span className="text-xs text-muted">{t('shop.noStockTracking')}</span>
        )}
      </Td>
      <Td>
        <div className="flex justify-end gap-1">
          {tracked && (
            <Button variant="ghost" size="icon" onClick={onAdjust} aria-label={t('shop.restock')} title={t('shop.restock')}>
              <SlidersHorizontal className="size-4" aria-hidden />
            </Button>
          )}
          <Button variant="ghost" size="icon" onClick={onHistory} aria-label={t('stock.history')} title={t('stock.history')}>
            <History className="size-4" aria-hidden />
          </Button>
          <Button variant="ghost" size="icon" onClick={onEdit} aria-label={t('common.edit')} title={t('common.edit')}>
            <Pencil className="size-4" aria-hidden />
          </Button>
        </div>
      </Td>
    </tr>
  );
}
