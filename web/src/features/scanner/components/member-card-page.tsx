import { useQuery } from '@tanstack/react-query';
import { ArrowLeft, Printer } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Link, useParams } from 'react-router';
import { Button, LoadError, PageLoader, UserText } from '@/components/ui';
import { useGym } from '@/lib/gym';
import { member_card_query } from '../api';
import { MemberCard, PRINT_CSS } from './member-card';

/** The member's card to print on card stock or a PVC card printer. */
export default function MemberCardPage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const { memberId = '' } = useParams();
  const card = useQuery(member_card_query(gymId, memberId));

  if (card.isPending) return <PageLoader />;
  if (card.isError) return <LoadError heading="h1" error={card.error} onRetry={() => void card.refetch()} />;

  return (
    <div>
      <style>{PRINT_CSS}</style>
      <div className="mb-6 flex flex-wrap items-center justify-between gap-3">
        <Link to={`/g/${gymId}/members/${memberId}`} className="inline-flex min-w-0 items-center gap-1.5 text-sm font-medium text-muted hover:text-fg">
          <ArrowLeft className="size-4 shrink-0 rtl:rotate-180" aria-hidden />
          <h1 className="min-w-0 truncate text-2xl font-bold text-fg">
            <UserText>{card.data.full_name}</UserText>
          </h1>
        </Link>
        <Button onClick={() => window.print()}>
          <Printer className="size-4" aria-hidden />
          {t('members.print')}
        </Button>
      </div>
      <div className="flex flex-col items-center gap-4">
        <MemberCard card={card.data} />
        <p className="max-w-md text-center text-sm text-muted">{t('members.printHint')}</p>
      </div>
    </div>
  );
}
