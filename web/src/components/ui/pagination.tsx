import type { ReactNode } from 'react';
import { Button } from './button';

type PaginationProps = { page: number; lastPage: number; onPage(page: number): void; total?: ReactNode };

/**
 * Previous and next around "page / last"; with one page or none only the
 * total text shows. Each button is named by the page it opens ("2 / 5"),
 * which reads the same in every language.
 */
export function Pagination({ page, lastPage, onPage, total }: PaginationProps) {
  if (lastPage <= 1) return total ? <p className="mt-4 text-sm text-muted">{total}</p> : null;
  return (
    <div className="mt-4 flex items-center justify-between gap-3">
      <p className="text-sm text-muted">{total}</p>
      <div className="flex items-center gap-2">
        <Button variant="outline" size="sm" disabled={page <= 1} onClick={() => onPage(page - 1)} aria-label={`${page - 1} / ${lastPage}`}>
          <span aria-hidden className="inline-block rtl:rotate-180">
            ‹
          </span>
        </Button>
        <span className="text-sm tabular-nums text-fg">
          {page} / {lastPage}
        </span>
        <Button variant="outline" size="sm" disabled={page >= lastPage} onClick={() => onPage(page + 1)} aria-label={`${page + 1} / ${lastPage}`}>
          <span aria-hidden className="inline-block rtl:rotate-180">
            ›
          </span>
        </Button>
      </div>
    </div>
  );
}
