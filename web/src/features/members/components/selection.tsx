import { useEffect, useRef, type InputHTMLAttributes, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

/** A checkbox that can show the mixed state (some of the rows it covers are selected). */
export function Checkbox({ indeterminate = false, ...rest }: InputHTMLAttributes<HTMLInputElement> & { indeterminate?: boolean }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = indeterminate;
  }, [indeterminate]);
  return <input ref={box} type="checkbox" className="size-4 cursor-pointer disabled:cursor-not-allowed" {...rest} />;
}

/** The header box's state over the rows shown. */
export function page_state(ids: string[], selected: ReadonlyMap<string, unknown>): { all: boolean; some: boolean } {
  const count = ids.filter((id) => selected.has(id)).length;
  return { all: ids.length > 0 && count === ids.length, some: count > 0 && count < ids.length };
}

/** The bar over a list that says how many rows are selected and holds what can be done with them. */
export function SelectionBar({ count, children }: { count: number; children: ReactNode }) {
  const { t } = useTranslation();
  const label = t('members.bulk.selected', { count });
  return (
    <div className="mb-3 flex flex-wrap items-center gap-3 rounded-lg border border-line bg-subtle px-4 py-2" role="region" aria-label={label}>
      <span className="text-sm font-semibold">{label}</span>
      {children}
    </div>
  );
}
