import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Avatar, Badge, Dialog, FormField, Input, Spinner, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { device_api, invalidate, member_search_query } from '@/lib/devices';
import { use_debounced } from '@/lib/use-debounced';
import { SEARCH_DELAY_MS } from '../search-delay';
import type { SearchMember } from '@/lib/devices';

type LinkDialogProps = {
  /** The person's ID on the terminal. */
  pin: string | number;
  /** The name typed on the terminal, the first guess of the search. */
  name?: string | null;
  onClose(): void;
};

/** Says which member a person stored on a terminal is, so that their scans count as visits. */
export function DeviceUserLinkDialog({ pin, name, onClose }: LinkDialogProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [text, setText] = useState(name?.trim() ?? '');
  const [linking, setLinking] = useState<string | null>(null);
  const q = use_debounced(text.trim(), SEARCH_DELAY_MS);
  const search = useQuery(member_search_query(gymId, q));
  const members = q ? (search.data?.data ?? []) : [];

  async function choose(member: SearchMember) {
    if (linking) return;
    setLinking(member.id);
    try {
      await device_api.member_link(gymId, member.id, pin);
      toast.success(t('devices.linkedToast'));
      invalidate(client, gymId, ['device-users', 'member-device', 'member', 'attendance']);
      onClose();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setLinking(null);
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={t('devices.linkTitle', { pin: String(pin) })}>
      <div className="flex flex-col gap-3">
        <FormField label={t('devices.linkSearch')}>
          <Input type="search" autoFocus autoComplete="off" value={text} onChange={(e) => setText(e.target.value)} />
        </FormField>
        {q && search.isFetching && members.length === 0 && <Spinner />}
        {q && search.isSuccess && members.length === 0 && !search.isFetching && <p className="text-sm text-muted">{t('members.empty')}</p>}
        <ul className="flex flex-col gap-1" aria-busy={search.isFetching || undefined}>
          {members.map((member) => (
            <li key={member.id}>
              <button
                type="button"
                disabled={linking !== null}
                onClick={() => void choose(member)}
                className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-start hover:bg-subtle disabled:opacity-60"
              >
                <Avatar src={member.photo} name={member.full_name} size={36} />
                <span className="min-w-0 flex-1">
                  <UserText truncate className="font-medium text-fg">
                    {member.full_name}
                  </UserText>
                  <span className="text-xs tabular-nums text-muted">#{member.member_number}</span>
                </span>
                {member.device_pin !== null && member.device_pin !== undefined && member.device_pin !== '' && (
                  <Badge tone="warning">{t('devices.pinBadge', { pin: String(member.device_pin) })}</Badge>
                )}
              </button>
            </li>
          ))}
        </ul>
      </div>
    </Dialog>
  );
}
