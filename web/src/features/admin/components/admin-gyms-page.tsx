import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { Badge, Button, PageHeader, Table, Td, Th, UserText } from '@/components/ui';
import { format_date } from '@/lib/format';
import { wilaya_name } from '@/lib/wilayas';
import { admin_api, admin_gyms_query } from '../api';
import type { AdminGym } from '../types';
import { use_admin_search } from '../use-admin-search';
import { AdminList } from './admin-list';
import { failure_toast } from './row-failure';

function GymRow({ gym }: { gym: AdminGym }) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const toggle = useMutation({
    mutationFn: () => admin_api.toggle_verification(gym.id),
    onSuccess: () => Promise.all([client.invalidateQueries({ queryKey: ['admin-gyms'] }), client.invalidateQueries({ queryKey: ['managed-gyms'] })]),
    onError: failure_toast,
  });
  const place = wilaya_name(gym.wilaya, i18n.language) || gym.city;
  return (
    <tr>
      <Td>
        <UserText className="block font-semibold">{gym.name}</UserText>
        {gym.created_at && <span className="text-xs text-muted">{format_date(gym.created_at)}</span>}
      </Td>
      <Td className="font-mono">{gym.code}</Td>
      <Td>{place ? <UserText>{place}</UserText> : '—'}</Td>
      <Td className="tabular-nums">{gym.active_members_count ?? '—'}</Td>
      <Td>{gym.is_verified ? <Badge tone="success">{t('admin.verified')}</Badge> : <Badge tone="warning">{t('admin.unverified')}</Badge>}</Td>
      <Td className="text-end">
        <Button size="sm" variant={gym.is_verified ? 'outline' : 'primary'} loading={toggle.isPending} onClick={() => toggle.mutate()}>
          {gym.is_verified ? t('admin.unverify') : t('admin.verify')}
        </Button>
      </Td>
    </tr>
  );
}

/** Every gym of the platform, to verify once their information was checked. */
export default function AdminGymsPage() {
  const { t } = useTranslation();
  const { text, setText, search, page, setPage } = use_admin_search();
  const query = useQuery(admin_gyms_query(search, page));
  return (
    <div className="flex flex-col gap-2">
      <PageHeader title={t('admin.gyms')} description={t('admin.gymsDescription')} />
      <AdminList query={query} text={text} onText={setText} placeholder={t('admin.searchGyms')} page={page} onPage={setPage}>
        {(gyms) => (
          <Table>
            <thead>
              <tr>
                <Th>{t('gym.name')}</Th>
                <Th>{t('gym.code')}</Th>
                <Th>{t('gym.wilaya')}</Th>
                <Th>{t('overview.activeMembers')}</Th>
                <Th>{t('admin.status')}</Th>
                <Th />
              </tr>
            </thead>
            <tbody>
              {gyms.map((gym) => (
                <GymRow key={gym.id} gym={gym} />
              ))}
            </tbody>
          </Table>
        )}
      </AdminList>
    </div>
  );
}
