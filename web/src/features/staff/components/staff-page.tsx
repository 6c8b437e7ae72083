import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Trash2, UserPlus } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Avatar, Badge, Button, Card, CardBody, CardHeader, LoadError, PageHeader, Select, Spinner, UserText } from '@/components/ui';
import { useAuth } from '@/lib/auth/auth-provider';
import type { Role } from '@/lib/auth/types';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { staff_api, staff_query } from '../api';
import { may_manage_managers, offered_roles, type GivenRole, type StaffEntry } from '../types';
import { AddStaffDialog } from './add-staff-dialog';

const LEGEND: Role[] = ['owner', 'manager', 'receptionist', 'trainer'];

function failure_toast(error: unknown) {
  toast.error(<UserText>{error_text(error)}</UserText>);
}

function StaffRow({ entry, managers, own_id }: { entry: StaffEntry; managers: boolean; own_id: string | null }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const after = () => client.invalidateQueries({ queryKey: ['staff', gymId] });
  const role_change = useMutation({
    mutationFn: (role: GivenRole) => staff_api.set_role(gymId, entry.id, role),
    onSuccess: after,
    onError: failure_toast,
  });
  const removal = useMutation({
    mutationFn: () => staff_api.remove(gymId, entry.id),
    onSuccess: () => {
      toast.success(t('staff.removed'));
      return after();
    },
    onError: failure_toast,
  });

  const read_only = entry.role === 'owner' || String(entry.user.id) === own_id || (entry.role === 'manager' && !managers);
  const contact = entry.user.phone || entry.user.email;

  async function confirm_removal() {
    const yes = await ask_confirm({ message: t('staff.removeConfirm', { name: entry.user.name }), confirm_label: t('common.remove'), danger: true });
    if (yes) removal.mutate();
  }

  return (
    <li className="flex flex-wrap items-center gap-3 py-3" data-testid="staff-entry">
      <Avatar src={entry.user.avatar} name={entry.user.name} size={42} />
      <div className="min-w-0 flex-1">
        <UserText truncate className="font-semibold text-fg">
          {entry.user.name}
        </UserText>
        {contact && (
          <UserText truncate dir={entry.user.phone ? 'ltr' : 'auto'} className="text-sm text-muted">
            {contact}
          </UserText>
        )}
      </div>
      {read_only ? (
        <Badge tone={entry.role === 'owner' ? 'primary' : 'neutral'}>{t(`roles.${entry.role}`)}</Badge>
      ) : (
        <div className="flex items-center gap-1">
          <Select
            aria-label={t('staff.role')}
            className="w-40"
            value={entry.role}
            disabled={role_change.isPending}
            onChange={(event) => role_change.mutate(event.target.value as GivenRole)}
          >
            {offered_roles(managers).map((role) => (
              <option key={role} value={role}>
                {t(`roles.${role}`)}
              </option>
            ))}
          </Select>
          <Button
            variant="ghost"
            size="icon"
            aria-label={t('common.remove')}
            title={t('common.remove')}
            loading={removal.isPending}
            onClick={() => void confirm_removal()}
          >
            {!removal.isPending && <Trash2 className="size-4 text-danger" aria-hidden />}
          </Button>
        </div>
      )}
    </li>
  );
}

/** The gym's staff: who may use the dashboard, in which role; the owner and a super admin manage the managers too. */
export default function StaffPage() {
  const { t } = useTranslation();
  const { gymId, role } = useGym();
  const { user, isSuperAdmin } = useAuth();
  const managers = may_manage_managers(role, isSuperAdmin);
  const query = useQuery(staff_query(gymId));
  const [adding, setAdding] = useState(false);

  let list;
  if (query.data) {
    list = (
      <ul className="divide-y divide-line">
        {query.data.map((entry) => (
          <StaffRow key={entry.id} entry={entry} managers={managers} own_id={user ? String(user.id) : null} />
        ))}
      </ul>
    );
  } else if (query.isError) {
    list = <LoadError error={query.error} onRetry={() => void query.refetch()} />;
  } else {
    list = (
      <div className="flex justify-center py-10" role="status">
        <Spinner className="size-6" />
      </div>
    );
  }

  return (
    <div className="flex max-w-3xl flex-col gap-6">
      <PageHeader
        title={t('staff.title')}
        description={t('staff.description')}
        actions={
          <Button onClick={() => setAdding(true)}>
            <UserPlus className="size-4" aria-hidden />
            {t('staff.add')}
          </Button>
        }
      />
      <Card>
        <CardBody className="py-1">{list}</CardBody>
      </Card>
      <Card>
        <CardHeader title={t('staff.rolesTitle')} />
        <CardBody>
          <dl className="flex flex-col gap-3 text-sm">
            {LEGEND.map((legend_role) => (
              <div key={legend_role}>
                <dt className="font-semibold text-fg">{t(`roles.${legend_role}`)}</dt>
                <dd className="text-muted">{t(`staff.roleDescriptions.${legend_role}`)}</dd>
              </div>
            ))}
          </dl>
        </CardBody>
      </Card>
      {adding && <AddStaffDialog gymId={gymId} managers={managers} onClose={() => setAdding(false)} />}
    </div>
  );
}
