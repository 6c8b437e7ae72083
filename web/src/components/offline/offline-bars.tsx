import { AlertTriangle, CloudUpload, WifiOff } from 'lucide-react';
import { useContext, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { editor_status } from '@/lib/editor';
import { class_join } from '@/lib/class-join';
import { is_desktop } from '@/lib/desktop/shell';
import { format_date_time, format_time } from '@/lib/format';
import { GymContext } from '@/lib/gym';
import { change_counts } from '@/lib/offline/changes';
import { acknowledge_lost, lost_items } from '@/lib/offline/ledger';
import { outbox_counts } from '@/lib/offline/outbox';
import { load_roster, roster_times } from '@/lib/offline/roster';
import { sync_now } from '@/lib/offline/sync';
import { online_state } from '@/lib/online';
import { OfflineReportDialog } from './offline-report-dialog';

function list_time(at: number): string {
  const same_day = new Date(at).toDateString() === new Date().toDateString();
  return same_day ? format_time(at) : format_date_time(at);
}

type OfflineBarsProps = {
  /** The gym the bars speak of; the open gym's by default. */
  gymId?: string;
  /** The entrance kiosk's compact form: no editor texts, no send button, no problems alert. */
  kiosk?: boolean;
};

/**
 * Under the header of every gym page in the desktop program: that the
 * server cannot be reached and what keeps working, what waits to be sent
 * (with a way to send it now), and what the server refused.
 */
export function OfflineBars({ gymId: given, kiosk = false }: OfflineBarsProps) {
  const { t } = useTranslation();
  const context = useContext(GymContext);
  const gymId = given ?? context?.gymId ?? '';
  const online = online_state.use((s) => s.online);
  const outbox = outbox_counts.use();
  const changes = change_counts.use();
  const editor = editor_status.use((s) => s[gymId]);
  const list_at = roster_times.use((s) => s[gymId]);
  const lost_count = lost_items.use((s) => s.count);
  const [report, setReport] = useState(false);

  // The list's time comes from the stored list, which this window may not have read yet.
  useEffect(() => {
    if (is_desktop && !online && gymId && list_at === undefined) void load_roster(gymId).catch(() => null);
  }, [online, gymId, list_at]);

  if (!is_desktop) return null;
  const count = (online ? outbox.waiting : outbox.pending) + changes.pending;
  const syncing = outbox.syncing || changes.syncing;
  const problems = kiosk ? 0 : outbox.problems;
  const stuck = !kiosk && online && changes.stuck > 0;
  const lost = kiosk ? 0 : lost_count;
  if (online && count === 0 && problems === 0 && lost === 0 && !report) return null;

  const bar = class_join('flex shrink-0 flex-wrap items-center gap-x-3 gap-y-1.5 border-b px-4 md:px-6', kiosk ? 'py-1.5 text-xs' : 'py-2 text-sm');

  let state = null;
  if (!online) {
    let body;
    if (!kiosk && editor?.this_device) body = t('offline.bannerEditor');
    else if (list_at !== undefined) body = t('offline.bannerBody', { time: list_time(list_at) });
    else body = t('offline.bannerNoList');
    state = (
      <div className={class_join(bar, 'border-warning/40 bg-warning/15 text-fg')} role="status" data-testid="offline-bar">
        <WifiOff className="size-4 shrink-0 text-warning" aria-hidden />
        <p className="min-w-0 flex-1">
          <strong className="font-semibold">{t('offline.bannerTitle')}</strong> {body}
          {!kiosk && !editor?.configured && <> {t('offline.bannerNoEditor')}</>}
        </p>
        {count > 0 && <Badge tone="warning">{t('offline.waiting', { count })}</Badge>}
      </div>
    );
  } else if (count > 0) {
    state = (
      <div className={class_join(bar, 'border-line bg-info/10 text-fg')} role="status" data-testid="offline-bar">
        <CloudUpload className="size-4 shrink-0 text-info" aria-hidden />
        <p className="min-w-0 flex-1">{syncing ? t('offline.sending', { count }) : t('offline.waiting', { count })}</p>
        {!kiosk && stuck && (
          <Button size="sm" variant="ghost" onClick={() => setReport(true)}>
            {t('offline.review')}
          </Button>
        )}
        {!kiosk && !syncing && (
          <Button size="sm" variant="outline" onClick={() => void sync_now()}>
            {t('offline.sendNow')}
          </Button>
        )}
      </div>
    );
  }

  return (
    <>
      {state}
      {lost > 0 && (
        <div className={class_join(bar, 'border-danger/40 bg-danger/10 text-fg')} role="alert" data-testid="offline-lost">
          <AlertTriangle className="size-4 shrink-0 text-danger" aria-hidden />
          <p className="min-w-0 flex-1">{t('offline.lost', { count: lost })}</p>
          <Button size="sm" variant="outline" onClick={acknowledge_lost}>
            {t('offline.lostSeen')}
          </Button>
        </div>
      )}
      {problems > 0 && (
        <div className={class_join(bar, 'border-danger/40 bg-danger/10 text-fg')} role="alert" data-testid="offline-problems">
          <AlertTriangle className="size-4 shrink-0 text-danger" aria-hidden />
          <p className="min-w-0 flex-1">{t('offline.refused', { count: problems })}</p>
          <Button size="sm" variant="outline" onClick={() => setReport(true)}>
            {t('offline.review')}
          </Button>
        </div>
      )}
      {!kiosk && <OfflineReportDialog open={report} onOpenChange={setReport} />}
    </>
  );
}
