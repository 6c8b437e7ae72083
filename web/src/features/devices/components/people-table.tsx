import { useQuery, useQueryClient } from '@tanstack/react-query';
import { ScanFace, Trash2, Users } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { toast } from 'sonner';
import { Button, Card, CardBody, CardHeader, EmptyState, Input, Pagination, Select, Spinner, Table, Td, Th, UserText } from '@/components/ui';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { after_device_change, device_api, device_users_query, type UsersFilter } from '@/lib/devices';
import { use_debounced } from '@/lib/use-debounced';
import { SEARCH_DELAY_MS } from '../search-delay';
import type { DeviceUser, LinkedFilter } from '@/lib/devices';
import { DeviceUserLinkDialog } from './link-dialog';

const FILTERS: { value: LinkedFilter; label: string }[] = [
  { value: '', label: 'devices.filterAll' },
  { value: 'yes', label: 'devices.filterLinked' },
  { value: 'no', label: 'devices.filterUnlinked' },
];

/** The people stored on one terminal, with the member each one is. */
export function PeopleTable({ deviceId }: { deviceId: string }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<UsersFilter>({ q: '', linked: '', page: 1 });
  const [linking, setLinking] = useState<DeviceUser | null>(null);
  const users = useQuery(device_users_query(gymId, deviceId, filter));
  const rows = users.data?.data ?? [];
  const meta = users.data?.meta;

  const q = use_debounced(search, SEARCH_DELAY_MS);
  useEffect(() => setFilter((f) => (f.q === q ? f : { ...f, q, page: 1 })), [q]);

  async function remove(user: DeviceUser) {
    const yes = await ask_confirm({
      message: t('devices.removeUserConfirm', { pin: String(user.pin) }),
      confirm_label: t('devices.removeUser'),
      danger: true,
    });
    if (!yes) return;
    try {
      await device_api.remove_user(gymId, deviceId, user.pin);
      toast.success(t('devices.commandQueued'));
      after_device_change(client, gymId);
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    }
  }

  return (
    <Card>
      <CardHeader title={t('devices.usersOnDevice')} />
      <CardBody>
        <div className="mb-4 flex flex-wrap gap-3">
          <Input
            type="search"
            className="w-full sm:w-72"
            aria-label={t('devices.searchUsers')}
            placeholder={t('devices.searchUsers')}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <Select
            className="w-auto"
            aria-label={t('devices.member')}
            value={filter.linked}
            onChange={(e) => setFilter((f) => ({ ...f, linked: e.target.value as LinkedFilter, page: 1 }))}
          >
            {FILTERS.map((option) => (
              <option key={option.value || 'all'} value={option.value}>
                {t(option.label)}
              </option>
            ))}
          </Select>
        </div>
        {users.isPending ? (
          <Spinner />
        ) : users.isError && !users.data ? (
          <p className="text-sm text-danger">
            <UserText>{error_text(users.error)}</UserText>
          </p>
        ) : rows.length === 0 ? (
          <EmptyState icon={Users} title={t('devices.noUsers')} description={t('devices.noUsersHint')} className="py-8" />
        ) : (
          <Table aria-busy={users.isPlaceholderData || undefined}>
            <thead>
              <tr>
                <Th>{t('devices.pin')}</Th>
                <Th>{t('devices.nameOnDevice')}</Th>
                <Th>{t('devices.fingerprints')}</Th>
                <Th>{t('devices.member')}</Th>
                <Th>
                  <span className="sr-only">{t('devices.removeUser')}</span>
                </Th>
              </tr>
            </thead>
            <tbody>
              {rows.map((user) => (
                <tr key={String(user.pin)}>
                  <Td className="tabular-nums">#{user.pin}</Td>
                  <Td>{user.name ? <UserText>{user.name}</UserText> : '—'}</Td>
                  <Td>
                    <span className="inline-flex items-center gap-1.5 tabular-nums">
                      {user.fingerprints}
                      {user.has_face && <ScanFace className="size-4 text-info" role="img" aria-label={t('devices.faces')} />}
                    </span>
                  </Td>
                  <Td>
                    {user.member ? (
                      <Link to={`/g/${gymId}/members/${user.member.id}`} className="font-medium text-fg hover:underline">
                        <UserText>{user.member.full_name}</UserText>
                      </Link>
                    ) : (
                      <Button variant="outline" size="sm" onClick={() => setLinking(user)}>
                        {t('devices.link')}
                      </Button>
                    )}
                  </Td>
                  <Td className="text-end">
                    <Button variant="ghost" size="icon" aria-label={`${t('devices.removeUser')} #${user.pin}`} onClick={() => void remove(user)}>
                      <Trash2 className="size-4 text-danger" aria-hidden />
                    </Button>
                  </Td>
                </tr>
              ))}
            </tbody>
          </Table>
        )}
        {meta && <Pagination page={meta.current_page} lastPage={meta.last_page} onPage={(page) => setFilter((f) => ({ ...f, page }))} />}
      </CardBody>
      {linking && <DeviceUserLinkDialog pin={linking.pin} name={linking.name} onClose={() => setLinking(null)} />}
    </Card>
  );
}
