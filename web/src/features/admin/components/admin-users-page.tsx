import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { Avatar, Badge, Button, PageHeader, Table, Td, Th, UserText } from '@/components/ui';
import { role_label } from '@/lib/i18n/labels';
import { admin_api, admin_users_query } from '../api';
import { SUPER_ADMIN, type AdminUser } from '../types';
import { use_admin_search } from '../use-admin-search';
import { AdminList } from './admin-list';
import { failure_toast } from './row-failure';

function UserRow({ user }: { user: AdminUser }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const toggle = useMutation({
    mutationFn: () => admin_api.toggle_ban(user.id),
    onSuccess: () => client.invalidateQueries({ queryKey: ['admin-users'] }),
    onError: failure_toast,
  });
  const super_admin = user.roles.includes(SUPER_ADMIN);
  return (
    <tr>
      <Td>
        <div className="flex items-center gap-3">
          <Avatar src={user.avatar} name={user.name} size={32} />
          <div className="min-w-0">
            <UserText className="block font-semibold">{user.name}</UserText>
            {user.email && <UserText className="block text-xs text-muted">{user.email}</UserText>}
          </div>
        </div>
      </Td>
      <Td>{user.phone ? <UserText dir="ltr">{user.phone}</UserText> : '—'}</Td>
      <Td>
        <div className="flex flex-wrap gap-1">
          {user.roles.map((role) => (
            <Badge key={role} tone={role === SUPER_ADMIN ? 'primary' : 'neutral'}>
              {/* A role the page has no label for shows as the server names it. */}
              {role_label(t, role)}
            </Badge>
          ))}
        </div>
      </Td>
      <Td>{user.is_banned && <Badge tone="danger">{t('admin.banned')}</Badge>}</Td>
      <Td className="text-end">
        {!super_admin && (
          <Button size="sm" variant={user.is_banned ? 'outline' : 'danger'} loading={toggle.isPending} onClick={() => toggle.mutate()}>
            {user.is_banned ? t('admin.unban') : t('admin.ban')}
          </Button>
        )}
      </Td>
    </tr>
  );
}

/** Every user account of the platform; any but a super admin can be banned. */
export default function AdminUsersPage() {
  const { t } = useTranslation();
  const { text, setText, search, page, setPage } = use_admin_search();
  const query = useQuery(admin_users_query(search, page));
  return (
    <div className="flex flex-col gap-2">
      <PageHeader title={t('admin.users')} />
      <AdminList query={query} text={text} onText={setText} placeholder={t('admin.searchUsers')} page={page} onPage={setPage}>
        {(users) => (
          <Table>
            <thead>
              <tr>
                <Th>{t('auth.fullName')}</Th>
                <Th>{t('auth.phone')}</Th>
                <Th>{t('admin.roles')}</Th>
                <Th>{t('admin.status')}</Th>
                <Th />
              </tr>
            </thead>
            <tbody>
              {users.map((user) => (
                <UserRow key={user.id} user={user} />
              ))}
            </tbody>
          </Table>
        )}
      </AdminList>
    </div>
  );
}
