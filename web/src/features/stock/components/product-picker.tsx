import { Search } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Input, UserText } from '@/components/ui';
import { use_keyboard_burst } from '@/lib/reader';
import { best_match, exact_code_match, is_tracked, text_filter } from '@/lib/products';
import { ProductImage } from '@/components/products';
import type { Product } from '@/lib/shop/types';
import { format_quantity, is_weighed } from '@/lib/shop/units';

/** How many products the list offers at once. */
const SHOWN = 8;
/** The list stays this long after the box loses the focus, so that a click on it lands. */
const HIDE_AFTER_MS = 150;

/**
 * A search box over `products`: the matching products to click, Enter for
 * the best match, and the barcode scanner for an exact code. After a pick
 * the box is empty and keeps the focus.
 */
export function ProductPicker({ products, onPick, scanning = true }: { products: readonly Product[]; onPick(product: Product): void; scanning?: boolean }) {
  const { t } = useTranslation();
  const list_id = useId();
  const box = useRef<HTMLInputElement>(null);
  const hide_timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);

  const shown = useMemo(() => (text.trim() ? products.filter((product) => text_filter(product, text)).slice(0, SHOWN) : []), [products, text]);

  useEffect(() => {
    box.current?.focus();
    return () => {
      if (hide_timer.current !== null) clearTimeout(hide_timer.current);
    };
  }, []);

  function pick(product: Product) {
    setText('');
    onPick(product);
    box.current?.focus();
  }

  function not_found(code: string) {
    toast.error(t('shop.codeNotFound', { code }));
  }

  use_keyboard_burst((code) => {
    const product = exact_code_match(products, code);
    setText('');
    if (product) pick(product);
    else not_found(code.trim());
  }, scanning);

  function on_enter() {
    const typed = text.trim();
    if (!typed) return;
    const match = best_match(products, typed);
    if (match) pick(match);
    else not_found(typed);
  }

  const expanded = open && shown.length > 0;
  return (
    <div className="relative">
      <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted" aria-hidden />
      <Input
        ref={box}
        type="search"
        role="combobox"
        aria-autocomplete="list"
        className="ps-9"
        value={text}
        placeholder={t('shop.scanOrSearch')}
        aria-label={t('shop.scanOrSearch')}
        aria-controls={expanded ? list_id : undefined}
        aria-expanded={expanded}
        autoComplete="off"
        onChange={(event) => {
          setText(event.target.value);
          setOpen(true);
        }}
        onFocus={() => {
          if (hide_timer.current !== null) clearTimeout(hide_timer.current);
          hide_timer.current = null;
          setOpen(true);
        }}
        onBlur={() => {
          hide_timer.current = setTimeout(() => {
            hide_timer.current = null;
            setOpen(false);
          }, HIDE_AFTER_MS);
        }}
        onKeyDown={(event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          on_enter();
        }}
      />
      {expanded && (
        <ul
          id={list_id}
          role="listbox"
          aria-label={t('shop.productsTitle')}
          className="absolute inset-x-0 top-full z-20 mt-1 max-h-96 overflow-auto rounded-xl border border-line bg-surface p-1 shadow-lg"
        >
          {shown.map((product) => (
            <li
              key={product.id}
              role="option"
              aria-selected={false}
              className="flex cursor-pointer items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-subtle"
              // Keeps the focus in the box, so the list does not hide before the click.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => pick(product)}
            >
              <ProductImage product={product} className="size-8" />
              <UserText truncate className="min-w-0 flex-1 font-medium">
                {product.name}
              </UserText>
              <span className="shrink-0 text-xs tabular-nums text-muted">
                {is_tracked(product) ? format_quantity(product.stock, is_weighed(product)) : t('shop.noStockTracking')}
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
