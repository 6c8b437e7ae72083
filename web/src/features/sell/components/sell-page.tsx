import { useQuery } from '@tanstack/react-query';
import { Printer, Search, ShoppingBag, Wallet } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { toast } from 'sonner';
import { Button, EmptyState, Input, LoadError, PageHeader, Spinner, UserText } from '@/components/ui';
import { use_keyboard_burst } from '@/lib/reader';
import { best_match, CATEGORIES, exact_code_match, products_query, text_filter } from '@/lib/products';
import { CategoryChips, ProductImage } from '@/components/products';
import { PrinterSettingsDialog } from '@/components/receipts';
import { api } from '@/lib/api/client';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import type { CashSession, Product } from '@/lib/shop/types';
import { format_weight, is_weighed, price_label } from '@/lib/shop/units';
import { add_quantity, cart_totals, get_cart, held_quantity, set_quantity, use_cart } from '../cart';
import { CartPanel } from './cart-panel';
import { PaymentDialog } from './payment-dialog';
import { WeightDialog } from './weight-dialog';

/** The drawer open now, or null; the till only shows its state. */
export const cash_query = (gymId: string) => ({
  queryKey: ['shop-cash', gymId],
  queryFn: () => api.get<CashSession | null>(`/gyms/${gymId}/shop/cash`),
  staleTime: 60_000,
});

type OpenDialog = { kind: 'payment' } | { kind: 'weight'; product: Product; adding: boolean } | { kind: 'printer' } | { kind: 'product'; code: string };

const NO_PRODUCTS: Product[] = [];

/** The categories of the products, in the catalogue's order; any other category after them. */
function present_categories(products: readonly Product[]): string[] {
  const present = new Set(products.map((product) => product.category));
  const known: readonly string[] = CATEGORIES;
  return [...known.filter((key) => present.has(key)), ...[...present].filter((key) => !known.includes(key))];
}

/** The desk till: find products by code, name or tap, build the cart, take the payment. */
/** The new-product dialog the sale offers managers for a code nobody has; it answers the saved product. */
export type SellSlots = {
  productDialog?: (props: { open: boolean; initialCode: string; onClose(saved?: Product | null): void }) => ReactNode;
};

export default function SellPage({ productDialog }: SellSlots) {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const products = useQuery(products_query(gymId));
  const cash = useQuery(cash_query(gymId));
  const cart = use_cart(gymId);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<string | null>(null);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);
  const search_box = useRef<HTMLInputElement>(null);
  const manager = can('manage_shop');

  const all = products.data ?? NO_PRODUCTS;
  const active = useMemo(() => all.filter((product) => product.is_active), [all]);
  const totals = useMemo(() => cart_totals(cart, all), [cart, all]);
  const categories = useMemo(() => present_categories(active), [active]);
  const in_category = useMemo(() => (category ? active.filter((product) => product.category === category) : active), [active, category]);
  const shown = useMemo(() => in_category.filter((product) => text_filter(product, search)), [in_category, search]);

  const focus_search = useCallback(() => {
    search_box.current?.focus();
  }, []);

  // The search box has the focus on arrival and gets it back after every
  // dialog; a dialog gives the focus back to what had it when it opened, so
  // the search box takes it before any dialog opens.
  const open_dialog = useCallback(
    (next: OpenDialog) => {
      focus_search();
      setDialog(next);
    },
    [focus_search],
  );
  const close_dialog = useCallback(() => {
    setDialog(null);
    setTimeout(focus_search, 0);
  }, [focus_search]);

  useEffect(() => {
    if (products.isSuccess) focus_search();
  }, [products.isSuccess, focus_search]);

  /** Adds one piece, or asks the weight; refuses what is sold out or beyond the limits. */
  const add_product = useCallback(
    (product: Product) => {
      if (product.stock !== null && product.stock !== undefined && product.stock <= 0) {
        toast.error(t('shop.soldOut', { name: product.name }));
        return;
      }
      if (is_weighed(product)) {
        open_dialog({ kind: 'weight', product, adding: true });
        return;
      }
      if (!add_quantity(gymId, product, 1)) toast.error(t('shop.onlyLeft', { count: product.stock ?? 0, name: product.name }));
      focus_search();
    },
    [gymId, t, open_dialog, focus_search],
  );

  const code_not_found = useCallback(
    (code: string) => {
      toast.error(t('shop.codeNotFound', { code }), {
        action: manager ? { label: t('shop.createWithCode'), onClick: () => open_dialog({ kind: 'product', code }) } : undefined,
      });
    },
    [manager, t, open_dialog],
  );

  function take_best_match() {
    const text = search.trim();
    const match = best_match(in_category, text);
    if (match) {
      setSearch('');
      add_product(match);
    } else if (text) code_not_found(text);
  }

  // The barcode scanner types like a keyboard; the reader hands its bursts here while no dialog is open.
  use_keyboard_burst(
    (code) => {
      const product = exact_code_match(active, code);
      setSearch('');
      if (product) add_product(product);
      else code_not_found(code.trim());
    },
    products.isSuccess && dialog === null,
  );
  use_keyboard_burst(() => toast.info(t('shop.scanDuringPayment')), dialog?.kind === 'payment', { inDialog: true });

  const can_pay = totals.lines.length > 0;
  const pay_blocked = dialog?.kind === 'payment' || dialog?.kind === 'weight';
  useEffect(() => {
    function on_key(event: KeyboardEvent) {
      if (event.key !== 'F9') return;
      event.preventDefault();
      if (can_pay && !pay_blocked) open_dialog({ kind: 'payment' });
    }
    window.addEventListener('keydown', on_key);
    return () => window.removeEventListener('keydown', on_key);
  }, [can_pay, pay_blocked, open_dialog]);

  const drawer_open = Boolean(cash.data);
  const header = (
    <PageHeader
      title={t('nav.sell')}
      actions={
        <>
          {cash.isSuccess && (
            <Link
              to={`/g/${gymId}/shop/cash`}
              className={class_join(
                'inline-flex h-10 items-center gap-2 rounded-lg border px-4 text-sm font-semibold hover:bg-subtle',
                drawer_open ? 'border-success/40 text-success' : 'border-line text-muted',
              )}
            >
              <Wallet className="size-4" aria-hidden />
              {drawer_open ? t('cash.isOpen') : t('cash.isClosed')}
            </Link>
          )}
          <Button variant="outline" onClick={() => open_dialog({ kind: 'printer' })}>
            <Printer className="size-4" aria-hidden />
            {t('printer.settings')}
          </Button>
        </>
      }
    />
  );

  if (products.isPending) {
    return (
      <div className="flex justify-center py-16" role="status">
        <Spinner className="size-8" />
      </div>
    );
  }
  if (products.isError) return <LoadError error={products.error} onRetry={() => void products.refetch()} />;

  const weight_dialog = dialog?.kind === 'weight' ? dialog : null;
  return (
    <div className="flex flex-col gap-4">
      {header}
      {active.length === 0 ? (
        <EmptyState
          icon={ShoppingBag}
          title={t('shop.emptyAdmin')}
          description={t('shop.emptyAdminBody')}
          action={
            manager ? (
              <Link to={`/g/${gymId}/products`} className="inline-flex h-10 items-center rounded-lg bg-primary px-4 text-sm font-semibold text-on-primary">
                {t('shop.newProduct')}
              </Link>
            ) : undefined
          }
        />
      ) : (
        <div className="grid gap-4 lg:grid-cols-[minmax(0,1fr)_24rem]">
          <div className="flex min-w-0 flex-col gap-3">
            <div className="relative">
              <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted" aria-hidden />
              <Input
                ref={search_box}
                type="search"
                autoComplete="off"
                className="h-12 ps-9 text-base"
                aria-label={t('shop.scanOrSearch')}
                placeholder={t('shop.scanOrSearch')}
                value={search}
                onChange={(event) => setSearch(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') {
                    event.preventDefault();
                    take_best_match();
                  } else if (event.key === 'Escape') {
                    event.preventDefault();
                    setSearch('');
                  }
                }}
              />
            </div>
            {categories.length > 1 && <CategoryChips value={category} onChange={setCategory} categories={categories} />}
            <ul className="grid grid-cols-[repeat(auto-fill,minmax(9.5rem,1fr))] gap-3" aria-label={t('shop.kpi.products')}>
              {shown.map((product) => (
                <li key={product.id}>
                  <ProductTile product={product} held={held_quantity(cart, product.id)} onTap={() => add_product(product)} />
                </li>
              ))}
            </ul>
          </div>
          <CartPanel
            totals={totals}
            onPay={() => open_dialog({ kind: 'payment' })}
            onWeigh={(product) => open_dialog({ kind: 'weight', product, adding: false })}
            onDone={focus_search}
          />
        </div>
      )}

      {dialog?.kind === 'payment' && (
        <PaymentDialog
          totals={totals}
          onClose={close_dialog}
          onDone={() => {
            setSearch('');
            close_dialog();
          }}
        />
      )}
      {weight_dialog && (
        <WeightDialog
          key={weight_dialog.product.id}
          product={weight_dialog.product}
          held={held_quantity(get_cart(gymId), weight_dialog.product.id)}
          adding={weight_dialog.adding}
          onClose={close_dialog}
          onConfirm={(grams) => {
            if (weight_dialog.adding) add_quantity(gymId, weight_dialog.product, grams);
            else set_quantity(gymId, weight_dialog.product, grams);
            close_dialog();
          }}
        />
      )}
      <PrinterSettingsDialog open={dialog?.kind === 'printer'} onOpenChange={(open) => !open && close_dialog()} />
      {manager &&
        productDialog?.({
          open: dialog?.kind === 'product',
          initialCode: dialog?.kind === 'product' ? dialog.code : '',
          onClose: (saved) => {
            close_dialog();
            if (saved?.is_active) add_product(saved);
          },
        })}
    </div>
  );
}

function ProductTile({ product, held, onTap }: { product: Product; held: number; onTap(): void }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const weighed = is_weighed(product);
  const counted = product.stock !== null && product.stock !== undefined;
  const sold_out = counted && (product.stock ?? 0) <= 0;
  let stock_text: string | null = null;
  if (counted) {
    if (sold_out) stock_text = t('shop.outOfStock');
    else stock_text = weighed ? t('shop.leftWeight', { weight: format_weight(product.stock ?? 0) }) : t('shop.left', { count: product.stock ?? 0 });
  }
  return (
    <button
      type="button"
      onClick={onTap}
      className={class_join(
        'relative flex h-full w-full flex-col items-stretch gap-2 rounded-xl border border-line bg-surface p-3 text-start transition-colors hover:border-primary',
        sold_out && 'opacity-60',
      )}
    >
      <ProductImage product={product} className="aspect-square h-auto w-full" />
      {weighed && (
        <span className="absolute start-2 top-2 rounded-md bg-info/90 px-1.5 text-xs font-bold text-white" title={t('weight.soldByWeight')}>
          {t('units.kg')}
        </span>
      )}
      {held > 0 && (
        <span className="absolute end-2 top-2 rounded-full bg-primary px-2 text-xs font-bold text-on-primary" data-testid="in-cart">
          {weighed ? format_weight(held) : held}
        </span>
      )}
      <UserText className="line-clamp-2 text-sm font-semibold">{product.name}</UserText>
      <span className="text-sm tabular-nums">{price_label(product.price, currency, weighed)}</span>
      {stock_text && <span className={class_join('text-xs', sold_out ? 'text-danger' : 'text-muted')}>{stock_text}</span>}
    </button>
  );
}
