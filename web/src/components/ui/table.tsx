import type { HTMLAttributes, TdHTMLAttributes, ThHTMLAttributes } from 'react';
import { class_join } from '@/lib/class-join';

export function Table({ className, ...rest }: HTMLAttributes<HTMLTableElement>) {
  return (
    <div className="overflow-x-auto">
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
