import { Cookie, CupSoda, Dumbbell, Package, Pill, Shirt, type LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Badge, type BadgeTone } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import type { Product } from '@/lib/shop/types';
import { category_label, days_until, EXPIRY_WINDOW_DAYS, is_tracked } from '@/lib/products/catalog';

const CATEGORY_ICONS: Record<string, LucideIcon> = {
  supplements: Pill,
  drinks: CupSoda,
  snacks: Cookie,
  apparel: Shirt,
  accessories: Dumbbell,
  other: Package,
};

export function category_icon(category: string): LucideIcon {
  return CATEGORY_ICONS[category] ?? Package;
}

/** The product's photo, else its category's icon. */
export function ProductImage({ product, className }: { product: Pick<Product, 'image' | 'category' | 'name'>; className?: string }) {
  const Icon = category_icon(product.category);
  if (product.image) {
    return <img src={product.image} alt="" className={class_join('size-10 shrink-0 rounded-lg object-cover', className)} />;
  }
  return (
    <div className={class_join('flex size-10 shrink-0 items-center justify-center rounded-lg bg-subtle text-muted', className)} aria-hidden>
      <Icon className="size-1/2" />
    </div>
  );
}

export type ProductBadge = { key: string; tone: BadgeTone; label: string };

/**
 * The state badges of a product, in order: hidden, out of stock or low
 * stock, then expired or expiring soon (only while there is stock left).
 */
export function product_badges(product: Product, t: (key: string, options?: Record<string, unknown>) => string, now: Date = new Date()): ProductBadge[] {
  const badges: ProductBadge[] = [];
  if (!product.is_active) badges.push({ key: 'hidden', tone: 'neutral', label: t('shop.hidden') });
  if (product.stock === 0) badges.push({ key: 'out', tone: 'danger', label: t('shop.outOfStock') });
  else if (product.low_stock) badges.push({ key: 'low', tone: 'warning', label: t('shop.lowStock') });
  if (product.expires_on && is_tracked(product) && product.stock !== 0) {
    const days = days_until(product.expires_on, now);
    if (days < 0) badges.push({ key: 'expired', tone: 'danger', label: t('shop.expired') });
    else if (days <= EXPIRY_WINDOW_DAYS) badges.push({ key: 'expiring', tone: 'warning', label: t('shop.expiresIn', { count: days }) });
  }
  return badges;
}

export function ProductBadges({ product }: { product: Product }) {
  const { t } = useTranslation();
  const badges = product_badges(product, t);
  if (!badges.length) return null;
  return (
    <span className="inline-flex flex-wrap gap-1">
      {badges.map((badge) => (
        <Badge key={badge.key} tone={badge.tone}>
          {badge.label}
        </Badge>
      ))}
    </span>
  );
}

const chip = 'inline-flex h-8 items-center gap-1.5 rounded-full border px-3 text-sm font-medium transition-colors whitespace-nowrap';

/** "All" and one chip per category; `value` null means all. */
export function CategoryChips({ value, onChange, categories }: { value: string | null; onChange(value: string | null): void; categories: readonly string[] }) {
  const { t } = useTranslation();
  const items: { key: string | null; label: string }[] = [
    { key: null, label: t('shop.all') },
    ...categories.map((category) => ({ key: category, label: category_label(t, category) })),
  ];
  return (
    <div className="flex flex-wrap gap-2" role="group">
      {items.map((item) => {
        const on = value === item.key;
        return (
          <button
            key={item.key ?? '*'}
            type="button"
            aria-pressed={on}
            onClick={() => onChange(item.key)}
            className={class_join(chip, on ? 'border-primary bg-primary/15 text-fg' : 'border-line text-muted hover:bg-subtle')}
          >
            {item.label}
          </button>
        );
      })}
    </div>
  );
}
