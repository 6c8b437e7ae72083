import type { UseQueryResult } from '@tanstack/react-query';
import { Search } from 'lucide-react';
import type { ReactNode } from 'react';
import { Card, CardBody, Input, LoadError, Pagination, Spinner } from '@/components/ui';
import type { AdminPage } from '../types';

type AdminListProps<T> = {
  query: UseQueryResult<AdminPage<T>>;
  text: string;
  onText(text: string): void;
  placeholder: string;
  page: number;
  onPage(page: number): void;
  /** The table of the rows shown. */
  children(rows: T[]): ReactNode;
};

/** A searched, paged list of the administration; the last page stays shown while the next one loads. */
export function AdminList<T>({ query, text, onText, placeholder, page, onPage, children }: AdminListProps<T>) {
  let content;
  if (query.data) content = children(query.data.data);
  else if (query.isError) content = <LoadError error={query.error} onRetry={() => void query.refetch()} />;
  else
    content = (
      <div className="flex justify-center py-10" role="status">
        <Spinner className="size-6" />
      </div>
    );
  return (
    <Card>
      <CardBody className="flex flex-col gap-4">
        <div className="relative max-w-md">
          <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted" aria-hidden />
          <Input type="search" className="ps-9" value={text} placeholder={placeholder} aria-label={placeholder} onChange={(event) => onText(event.target.value)} />
        </div>
        <div aria-busy={query.isFetching || undefined} className={query.isPlaceholderData ? 'opacity-60' : undefined}>
          {content}
        </div>
        {query.data && <Pagination page={page} lastPage={query.data.meta.last_page} onPage={onPage} />}
      </CardBody>
    </Card>
  );
}
