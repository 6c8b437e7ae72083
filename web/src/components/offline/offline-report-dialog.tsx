import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { Dialog, Spinner, UserText } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { format_date_time } from '@/lib/format';
import { stuck_changes } from '@/lib/offline/changes';
import { mark_results_seen, offline_results } from '@/lib/offline/results';
import type { OfflineResult } from '@/lib/offline/types';

const DOT: Record<OfflineResult['status'], string> = {
  granted: 'bg-success',
  already_checked_in: 'bg-info',
  denied: 'bg-danger',
  failed: 'bg-danger',
};

/** The stored outcomes are this PC's own, read fresh each time the report opens. */
const LOCAL = { staleTime: 0, gcTime: 0, retry: false } as const;

function Dot({ className }: { className: string }) {
  return <span className={class_join('mt-1.5 size-2.5 shrink-0 rounded-full', className)} aria-hidden />;
}

function ResultLine({ result }: { result: OfflineResult }) {
  const { t } = useTranslation();
  return (
    <li className="flex items-start gap-3 py-2.5" data-testid="offline-result">
      <Dot className={DOT[result.status] ?? 'bg-danger'} />
      <div className="min-w-0 flex-1">
        <UserText className="block font-medium text-fg">{result.label}</UserText>
        <p className="text-sm text-muted">
          {t(`offline.result.${result.status}`)}
          {result.message && (
            <>
              {' · '}
              <UserText>{result.message}</UserText>
            </>
          )}
        </p>
      </div>
      <time className="shrink-0 text-xs text-muted" dateTime={result.at}>
        {format_date_time(result.at)}
      </time>
    </li>
  );
}

/**
 * What the gym server answered to the check-ins and changes this PC sent
 * later (unseen ones first), and the changes it could not settle yet with
 * their attempts. Closing it marks every result as seen.
 */
export function OfflineReportDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const results = useQuery({ queryKey: ['offline-results'], queryFn: offline_results, enabled: open, ...LOCAL });
  const stuck = useQuery({ queryKey: ['offline-stuck'], queryFn: stuck_changes, enabled: open, ...LOCAL });

  const rows = [...(results.data ?? [])].sort((a, b) => Number(a.seen) - Number(b.seen));
  const waiting = stuck.data ?? [];

  function change_open(next: boolean): void {
    if (!next) {
      void mark_results_seen()
        .catch(() => 0)
        .then(() => client.invalidateQueries({ queryKey: ['offline-results'] }));
    }
    onOpenChange(next);
  }

  let body;
  if (results.isPending || stuck.isPending) {
    body = (
      <div className="flex justify-center py-8">
        <Spinner />
      </div>
    );
  } else if (rows.length === 0 && waiting.length === 0) {
    body = <p className="py-6 text-center text-sm text-muted">{t('offline.reportEmpty')}</p>;
  } else {
    body = (
      <div className="flex flex-col gap-4">
        {waiting.length > 0 && (
          <section aria-labelledby="offline-stuck-title">
            <h3 id="offline-stuck-title" className="text-sm font-semibold text-fg">
              {t('offline.notSentYet')}
            </h3>
            <ul className="divide-y divide-line">
              {waiting.map((change) => (
                <li key={change.id} className="flex items-start gap-3 py-2.5" data-testid="offline-stuck">
                  <Dot className="bg-warning" />
                  <div className="min-w-0 flex-1">
                    <UserText className="block font-medium text-fg">{change.label}</UserText>
                    {change.lastError && (
                      <p className="text-sm text-muted">
                        <UserText>{change.lastError}</UserText>
                      </p>
                    )}
                  </div>
                  <time className="shrink-0 text-xs text-muted" dateTime={change.at}>
                    {format_date_time(change.at)}
                  </time>
                </li>
              ))}
            </ul>
          </section>
        )}
        {rows.length > 0 && (
          <ul className="divide-y divide-line">
            {rows.map((result) => (
              <ResultLine key={result.id} result={result} />
            ))}
          </ul>
        )}
      </div>
    );
  }

  return (
    <Dialog open={open} onOpenChange={change_open} title={t('offline.reportTitle')} description={t('offline.reportBody')} size="lg">
      {body}
    </Dialog>
  );
}
