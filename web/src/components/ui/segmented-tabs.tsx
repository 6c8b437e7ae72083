import { class_join } from '@/lib/class-join';

export type SegmentedItem<T extends string> = { value: T; label: string; badge?: number | string | null };

/** A row of exclusive tabs, each with an optional count badge. */
export function SegmentedTabs<T extends string>({
  value,
  onChange,
  items,
  className,
}: {
  value: T;
  onChange(value: T): void;
  items: readonly SegmentedItem<T>[];
  className?: string;
}) {
  return (
    <div role="tablist" className={class_join('inline-flex flex-wrap gap-1 rounded-xl border border-line bg-subtle p-1', className)}>
      {items.map((item) => {
        const on = item.value === value;
        return (
          <button
            key={item.value}
            type="button"
            role="tab"
            aria-selected={on}
            onClick={() => onChange(item.value)}
            className={class_join(
              'inline-flex h-8 items-center gap-1.5 rounded-lg px-3 text-sm font-medium transition-colors',
              on ? 'bg-surface text-fg shadow-sm' : 'text-muted hover:text-fg',
            )}
          >
            {item.label}
            {item.badge !== undefined && item.badge !== null && item.badge !== '' && (
              <span className="rounded-full bg-line px-1.5 text-xs tabular-nums text-fg">{item.badge}</span>
            )}
          </button>
        );
      })}
    </div>
  );
}
