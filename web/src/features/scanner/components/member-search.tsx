import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Avatar, Button, EmptyState, Input, LoadError, Spinner, UserText } from '@/components/ui';
import { MemberStatusBadge } from '@/components/members';
import type { MemberRef } from '@/lib/checkin';
import { useGym } from '@/lib/gym';
import { use_debounced } from '@/lib/use-debounced';
import { member_search_query, SEARCH_MIN_LENGTH, type FoundMember } from '../api';

export const SEARCH_DELAY_MS = 250;

function FoundRow({ member, busy, onCheckIn }: { member: FoundMember; busy: boolean; onCheckIn(member: MemberRef): void }) {
  const { t } = useTranslation();
  return (
    <li className="flex items-center gap-3 py-3">
      <Avatar src={member.photo} name={member.full_name} size={44} />
      <div className="min-w-0 flex-1">
        <UserText truncate className="font-semibold text-fg">
          {member.full_name}
        </UserText>
        <div className="text-xs text-muted" dir="ltr">
          {member.member_number !== null && `#${member.member_number}`}
          {member.phone && ` · ${member.phone}`}
        </div>
      </div>
      <MemberStatusBadge member={member} />
      <Button size="sm" disabled={busy} onClick={() => onCheckIn({ id: member.id, full_name: member.full_name })}>
        {t('scanner.checkIn')}
      </Button>
    </li>
  );
}

/** Finds a member by name, number, phone or card to check them in by hand. */
export function MemberSearch({ busy, onCheckIn }: { busy: boolean; onCheckIn(member: MemberRef): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [text, setText] = useState('');
  const wanted = use_debounced(text.trim(), SEARCH_DELAY_MS);
  const search = useQuery(member_search_query(gymId, wanted));
  const searching = wanted.length >= SEARCH_MIN_LENGTH;

  return (
    <div className="flex flex-col gap-3">
      <Input
        type="search"
        aria-label={t('members.searchPlaceholder')}
        placeholder={t('members.searchPlaceholder')}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      {searching &&
        (search.isFetching && !search.data ? (
          <div className="flex justify-center py-8" role="status" aria-label={t('face.live.checking')}>
            <Spinner className="size-6" />
          </div>
        ) : search.isError ? (
          <LoadError error={search.error} onRetry={() => void search.refetch()} />
        ) : search.data && search.data.length === 0 ? (
          <EmptyState title={t('members.empty')} />
        ) : (
          <ul className="divide-y divide-line">
            {(search.data ?? []).map((member) => (
              <FoundRow key={member.id} member={member} busy={busy} onCheckIn={onCheckIn} />
            ))}
          </ul>
        ))}
    </div>
  );
}
