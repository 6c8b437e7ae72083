import { useQuery } from '@tanstack/react-query';
import { Inbox, SearchX } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState, Input, LoadError, PageHeader, PageLoader, Pagination } from '@/components/ui';
import { PlanTabs } from '@/components/plans';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { use_debounced } from '@/lib/use-debounced';
import { REQUEST_STATUSES, requests_query, type RequestsFilter, type SubscriptionRequest } from '../api';
import { ApproveDialog } from './approve-dialog';
import { RejectDialog } from './reject-dialog';
import { RequestCard } from './request-card';

const SEARCH_DELAY_MS = 300;

type Deciding = { request: SubscriptionRequest; answer: 'approve' | 'reject' } | null;

/** Subscription requests members made from the app. */
export default function RequestsPage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<RequestsFilter>({ status: 'pending', page: 1, q: '' });
  const [deciding, setDeciding] = useState<Deciding>(null);

  // The search is applied once the typing stops, from the first page.
  const settled = use_debounced(search.trim(), SEARCH_DELAY_MS);
  useEffect(() => setFilter((f) => (f.q === settled ? f : { ...f, q: settled, page: 1 })), [settled]);

  const list = useQuery(requests_query(gymId, filter));
  const rows = list.data?.data ?? [];

  let content;
  if (list.isPending) content = <PageLoader />;
  else if (list.isError && !list.data) content = <LoadError error={list.error} onRetry={() => void list.refetch()} />;
  else if (rows.length === 0)
    content = filter.q ? (
      <EmptyState icon={SearchX} title={t('requests.noMatch', { q: filter.q })} description={t('requests.noMatchHint')} />
    ) : (
      <EmptyState icon={Inbox} title={t(`requests.empty.${filter.status}`)} description={filter.status === 'pending' ? t('requests.emptyHint') : undefined} />
    );
  else
    content = (
      <div className="grid gap-4 lg:grid-cols-2" aria-busy={list.isPlaceholderData || undefined}>
        {rows.map((request) => (
          <RequestCard
            key={request.id}
            request={request}
            onApprove={() => setDeciding({ request, answer: 'approve' })}
            onReject={() => setDeciding({ request, answer: 'reject' })}
          />
        ))}
      </div>
    );

  return (
    <>
      <PlanTabs />
      <PageHeader title={t('requests.title')} description={t('requests.description')} />
      <div className="mb-4 flex flex-wrap items-center justify-between gap-3">
        <div role="tablist" aria-label={t('requests.title')} className="inline-flex gap-1 rounded-lg bg-subtle p-1">
          {REQUEST_STATUSES.map((status) => (
            <button
              key={status}
              type="button"
              role="tab"
              aria-selected={filter.status === status}
              className={class_join(
                'rounded-md px-3 py-1.5 text-sm font-semibold transition-colors',
                filter.status === status ? 'bg-surface text-fg shadow-sm' : 'text-muted hover:text-fg',
              )}
              onClick={() => setFilter((f) => ({ ...f, status, page: 1 }))}
            >
              {t(`requests.status.${status}`)}
            </button>
          ))}
        </div>
        <Input
          type="search"
          className="w-full sm:w-80"
          aria-label={t('requests.searchPlaceholder')}
          placeholder={t('requests.searchPlaceholder')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      {content}
      {list.data && <Pagination page={filter.page} lastPage={list.data.meta.last_page} onPage={(page) => setFilter((f) => ({ ...f, page }))} />}
      {deciding?.answer === 'approve' && <ApproveDialog request={deciding.request} onClose={() => setDeciding(null)} />}
      {deciding?.answer === 'reject' && <RejectDialog request={deciding.request} onClose={() => setDeciding(null)} />}
    </>
  );
}
