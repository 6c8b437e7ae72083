import { useTranslation } from 'react-i18next';
import { Avatar, Card, CardBody, CardHeader, UserText } from '@/components/ui';
import { format_time } from '@/lib/format';
import type { RecentCheckin } from '../session';

/** The check-ins of this visit of the page, newest first. */
export function RecentCheckins({ recent }: { recent: RecentCheckin[] }) {
  const { t } = useTranslation();
  return (
    <Card>
      <CardHeader title={t('scanner.recent')} />
      <CardBody>
        {recent.length === 0 ? (
          <p className="text-sm text-muted">{t('scanner.noRecent')}</p>
        ) : (
          <ul className="flex flex-col gap-2" aria-label={t('scanner.recent')}>
            {recent.map(({ key, result }) => (
              <li key={key} className="flex items-center gap-3" data-status={result.status}>
                <Avatar src={result.member?.photo} name={result.member?.full_name ?? null} size={32} />
                <UserText truncate className="min-w-0 flex-1 text-sm font-medium text-fg">
                  {result.member?.full_name ?? result.message}
                </UserText>
                <span className="shrink-0 text-xs text-muted">{result.checkin ? format_time(result.checkin.checked_in_at) : t(`scanner.status.${result.status}`)}</span>
              </li>
            ))}
          </ul>
        )}
      </CardBody>
    </Card>
  );
}
