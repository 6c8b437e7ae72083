import { useEffect, useRef, useState, type HTMLAttributes, type TdHTMLAttributes, type ThHTMLAttributes } from 'react';
import { class_join } from '@/lib/class-join';

/** Whether the element's content is wider than the element, kept up to date as either changes size. */
function use_overflows<E extends HTMLElement>() {
  const ref = useRef<E>(null);
  const [overflows, setOverflows] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const check = () => setOverflows(element.scrollWidth > element.clientWidth + 1);
    const observer = new ResizeObserver(check);
    observer.observe(element);
    if (element.firstElementChild) observer.observe(element.firstElementChild);
    check();
    return () => observer.disconnect();
  }, []);
  return [ref, overflows] as const;
}

/**
 * A table that scrolls sideways when the page is too narrow for it; it can
 * then be reached with the keyboard, so that its hidden columns can be
 * scrolled into view without a mouse.
 */
export function Table({ className, ...rest }: HTMLAttributes<HTMLTableElement>) {
  const [ref, overflows] = use_overflows<HTMLDivElement>();
  return (
    <div ref={ref} className="overflow-x-auto" tabIndex={overflows ? 0 : undefined}>
      <table className={class_join('w-full border-collapse text-sm', className)} {...rest} />
    </div>
  );
}

export function Th({ className, ...rest }: ThHTMLAttributes<HTMLTableCellElement>) {
  return <th className={class_join('border-b border-line px-3 py-2 text-start text-xs font-semibold uppercase text-muted', className)} {...rest} />;
}

export function Td({ className, ...rest }: TdHTMLAttributes<HTMLTableCellElement>) {
  return <td className={class_join('border-b border-line px-3 py-2.5 text-fg', className)} {...rest} />;
}
