import { useQuery } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Avatar, Input, UserText } from '@/components/ui';
import { api } from '@/lib/api/client';
import { useGym } from '@/lib/gym';
import { set_member, use_cart } from '../cart';

type FoundMember = { id: string | number; full_name: string; photo: string | null; member_number: number | null };

const MIN_LENGTH = 2;
const HIDE_AFTER_BLUR_MS = 150;

export const member_search_query = (gymId: string, text: string) => ({
  queryKey: ['member-search', gymId, text],
  queryFn: async ({ signal }: { signal: AbortSignal }) =>
    (await api.page<{ data: FoundMember[] }>(`/gyms/${gymId}/attendance/members`, { q: text, per_page: 8 }, { signal }))?.data ?? [],
});

/** Who buys: a walk-in customer, or a member found by name or number (who may then pay part and owe the rest). */
export function MemberChoice({ onChosen }: { onChosen(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const { member } = use_cart(gymId);
  const [text, setText] = useState('');
  const [focused, setFocused] = useState(false);
  const hide_timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const query = text.trim();
  const open = focused && query.length >= MIN_LENGTH;
  const found = useQuery({ ...member_search_query(gymId, query), enabled: open, retry: false });

  useEffect(
    () => () => {
      if (hide_timer.current) clearTimeout(hide_timer.current);
    },
    [],
  );

  if (member) {
    return (
      <div className="flex items-center gap-3 rounded-lg border border-line px-3 py-2">
        <Avatar src={member.photo} name={member.name} size={32} />
        <div className="min-w-0 flex-1">
          <UserText truncate className="text-sm font-semibold">
            {member.name}
          </UserText>
          {member.number !== null && <span className="text-xs text-muted">#{member.number}</span>}
        </div>
        <button
          type="button"
          className="inline-flex items-center gap-1 rounded-md px-2 py-1 text-xs font-semibold text-muted hover:bg-subtle hover:text-fg"
          onClick={() => {
            set_member(gymId, null);
            onChosen();
          }}
        >
          <X className="size-3.5" aria-hidden />
          {t('shop.walkIn')}
        </button>
      </div>
    );
  }

  // Other screens keep the whole page of this search under the same key.
  const cached = found.data as FoundMember[] | { data?: FoundMember[] } | undefined;
  const results = Array.isArray(cached) ? cached : (cached?.data ?? []);
  return (
    <div className="relative">
      <Input
        type="search"
        value={text}
        aria-label={t('shop.findMember')}
        placeholder={t('shop.findMember')}
        autoComplete="off"
        onChange={(event) => setText(event.target.value)}
        onFocus={() => {
          if (hide_timer.current) clearTimeout(hide_timer.current);
          setFocused(true);
        }}
        onBlur={() => {
          hide_timer.current = setTimeout(() => setFocused(false), HIDE_AFTER_BLUR_MS);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            setText('');
          }
        }}
      />
      {open && found.data !== undefined && (
        <ul className="absolute inset-x-0 top-full z-20 mt-1 max-h-72 overflow-y-auto rounded-lg border border-line bg-surface shadow-lg" role="listbox">
          {results.length === 0 ? (
            <li className="px-3 py-2 text-sm text-muted">{t('shop.noMemberFound')}</li>
          ) : (
            results.map((row) => (
              <li key={row.id} role="option" aria-selected={false}>
                <button
                  type="button"
                  className="flex w-full items-center gap-3 px-3 py-2 text-start hover:bg-subtle"
                  onClick={() => {
                    set_member(gymId, { id: String(row.id), name: row.full_name, photo: row.photo ?? null, number: row.member_number ?? null });
                    setText('');
                    setFocused(false);
                    onChosen();
                  }}
                >
                  <Avatar src={row.photo} name={row.full_name} size={28} />
                  <UserText truncate className="min-w-0 flex-1 text-sm font-medium">
                    {row.full_name}
                  </UserText>
                  {row.member_number !== null && row.member_number !== undefined && <span className="text-xs text-muted">#{row.member_number}</span>}
                </button>
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
}
