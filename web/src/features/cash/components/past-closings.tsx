import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge, Card, CardBody, CardHeader, EmptyState, LoadError, Pagination, Spinner, Table, Td, Th, UserText, type BadgeTone } from '@/components/ui';
import { format_date_time, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { CashSession } from '@/lib/shop/types';
import { cash_sessions_query } from '../api';
import { difference_kind, type DifferenceKind } from '../count';

const NONE = '—';
const TONES: Record<DifferenceKind, BadgeTone> = { balanced: 'success', short: 'danger', over: 'warning' };

/** "Balanced", or "Short" / "Over" with the size of the difference. */
export function DifferenceBadge({ difference }: { difference: number | null }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const kind = difference_kind(difference);
  const size = Math.abs(Number(difference ?? 0) || 0);
  return (
    <Badge tone={TONES[kind]} className="whitespace-nowrap">
      {t(`cash.${kind}`)}
      {kind !== 'balanced' && (
        <span dir="ltr" className="ms-1 tabular-nums">
          {format_money(size, currency)}
        </span>
      )}
    </Badge>
  );
}

function ClosingRow({ session }: { session: CashSession }) {
  const { currency } = useGym();
  const money = (amount: number | null) => (amount === null ? NONE : format_money(amount, currency));
  return (
    <tr>
      <Td>
        <div className="tabular-nums">{format_date_time(session.opened_at)}</div>
        <div className="tabular-nums text-muted">→ {format_date_time(session.closed_at)}</div>
        <div className="text-xs text-muted">
          <UserText>{session.opened_by?.name ?? NONE}</UserText> → <UserText>{session.closed_by?.name ?? NONE}</UserText>
        </div>
        {session.note && (
          <div className="text-xs text-muted">
            “<UserText>{session.note}</UserText>”
          </div>
        )}
      </Td>
      <Td className="whitespace-nowrap tabular-nums">{money(session.opening_float)}</Td>
      <Td className="whitespace-nowrap tabular-nums">{money(session.expected_cash)}</Td>
      <Td className="whitespace-nowrap tabular-nums">{money(session.counted_cash)}</Td>
      <Td>
        <DifferenceBadge difference={session.difference} />
      </Td>
    </tr>
  );
}

/** The drawer's closings, newest first, a page at a time. */
export function PastClosings() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [page, setPage] = useState(1);
  const list = useQuery(cash_sessions_query(gymId, page));
  const answer = list.data;

  let content;
  if (list.isPending)
    content = (
      <div className="flex justify-center py-8">
        <Spinner />
      </div>
    );
  else if (!answer) content = <LoadError error={list.error} onRetry={() => void list.refetch()} />;
  else if (answer.data.length === 0) content = <EmptyState title={t('cash.noHistory')} />;
  else
    content = (
      <>
        <Table aria-busy={list.isPlaceholderData || undefined}>
          <thead>
            <tr>
              <Th>{t('cash.period')}</Th>
              <Th>{t('cash.floatColumn')}</Th>
              <Th>{t('cash.expected')}</Th>
              <Th>{t('cash.counted')}</Th>
              <Th>{t('cash.difference')}</Th>
            </tr>
          </thead>
          <tbody>
            {answer.data.map((session) => (
              <ClosingRow key={session.id} session={session} />
            ))}
          </tbody>
        </Table>
        <Pagination page={page} lastPage={answer.meta.last_page} onPage={setPage} total={`${t('cash.history')}: ${answer.meta.total}`} />
      </>
    );

  return (
    <Card>
      <CardHeader title={t('cash.history')} />
      <CardBody>{content}</CardBody>
    </Card>
  );
}
