import { useQuery } from '@tanstack/react-query';
import { LockKeyholeOpen } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Card, CardBody, LoadError, PageHeader, PageLoader, UserSentence } from '@/components/ui';
import { format_date_time, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { CashSession } from '@/lib/shop/types';
import { CASH_REFRESH_MS, cash_query } from '../api';
import { ClosedDialog } from './closed-dialog';
import { ClosingCountCard } from './closing-count-card';
import { DrawerState } from './drawer-state';
import { LiveFigures } from './live-figures';
import { OpenDrawerCard } from './open-drawer-card';
import { PastClosings } from './past-closings';

const NONE = '—';

function OpenDrawerStatus({ session }: { session: CashSession }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const date = format_date_time(session.opened_at);
  return (
    <Card>
      <CardBody>
        <DrawerState icon={LockKeyholeOpen} open title={t('cash.isOpen')}>
          <UserSentence text={([name]) => t('cash.openedBy', { date, name })} values={[session.opened_by?.name ?? NONE]} />
          {' · '}
          {t('cash.floatShort', { amount: format_money(session.opening_float, currency) })}
        </DrawerState>
      </CardBody>
    </Card>
  );
}

/**
 * The gym's cash drawer: opened with a float, what it should hold asked again
 * every 30 s while it is open, closed with the cash counted, then the
 * closing's slip; the past closings for those who manage the shop.
 */
export default function CashPage() {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const cash = useQuery({ ...cash_query(gymId), refetchInterval: CASH_REFRESH_MS });
  const [closed, setClosed] = useState<CashSession | null>(null);
  const session = cash.data;

  let content;
  if (cash.isPending) content = <PageLoader />;
  else if (cash.isError && session === undefined) content = <LoadError error={cash.error} onRetry={() => void cash.refetch()} />;
  else if (!session) content = <OpenDrawerCard />;
  else
    content = (
      <div className="grid gap-6 lg:grid-cols-2">
        <div className="flex flex-col gap-6">
          <OpenDrawerStatus session={session} />
          <ClosingCountCard onClosed={setClosed} />
        </div>
        {session.figures && <LiveFigures float={session.opening_float} figures={session.figures} />}
      </div>
    );

  return (
    <>
      <PageHeader title={t('cash.title')} description={t('cash.description')} />
      <div className="flex flex-col gap-6">
        {content}
        {can('manage_shop') && <PastClosings />}
      </div>
      {closed && <ClosedDialog session={closed} onClose={() => setClosed(null)} />}
    </>
  );
}
