import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { FormDialog, FormField, Input, Select, UserText } from '@/components/ui';
import { ApiError, field_errors } from '@/lib/api/error';
import { use_idempotency_key } from '@/lib/api/use-idempotency-key';
import { error_text } from '@/lib/errors';
import { ACCOUNT_DETAILS_REQUIRED, staff_api } from '../api';
import { offered_roles, type GivenRole, type NewStaff } from '../types';

const FIELDS = ['login', 'role', 'name', 'password'] as const;
type Field = (typeof FIELDS)[number];

/** The refusal's messages that belong to the form's fields. */
function placed_errors(error: unknown): Partial<Record<Field, string>> {
  const placed: Partial<Record<Field, string>> = {};
  for (const [key, message] of Object.entries(field_errors(error))) {
    const field = key.split('.')[0] as Field;
    if (FIELDS.includes(field) && placed[field] === undefined) placed[field] = message;
  }
  return placed;
}

/**
 * Adds someone to the staff by the phone or email of their account. A login
 * with no account reveals a name and a temporary password, sent with the next
 * save, from which the server creates the account.
 */
export function AddStaffDialog({ gymId, managers, onClose }: { gymId: string; managers: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const idempotency = use_idempotency_key();
  const [login, setLogin] = useState('');
  const [role, setRole] = useState<GivenRole>('receptionist');
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [needsAccount, setNeedsAccount] = useState(false);
  const [errors, setErrors] = useState<Partial<Record<Field, string>>>({});
  const [busy, setBusy] = useState(false);

  async function save() {
    if (busy || !login.trim()) return;
    const body: NewStaff = { login: login.trim(), role };
    if (needsAccount && name.trim()) body.name = name.trim();
    if (needsAccount && password) body.password = password;
    setBusy(true);
    setErrors({});
    try {
      await staff_api.add(gymId, body, idempotency.key());
      idempotency.renew();
      toast.success(t('staff.added'));
      void client.invalidateQueries({ queryKey: ['staff', gymId] });
      onClose();
    } catch (error) {
      // The server answered: the next save is another request, with what the form holds then.
      if (error instanceof ApiError && error.status > 0) idempotency.renew();
      const placed = placed_errors(error);
      if (error instanceof ApiError && error.code === ACCOUNT_DETAILS_REQUIRED) {
        setNeedsAccount(true);
        setErrors({ name: placed.name, password: placed.password });
      } else if (Object.keys(placed).length > 0) {
        setErrors(placed);
      } else {
        toast.error(<UserText>{error_text(error)}</UserText>);
      }
    } finally {
      setBusy(false);
    }
  }

  return (
    <FormDialog
      formId="add-staff"
      title={t('staff.add')}
      description={t('staff.addDescription')}
      busy={busy}
      canSave={login.trim() !== ''}
      onClose={onClose}
      onSubmit={() => void save()}
    >
      <FormField label={t('auth.phoneOrEmail')} error={errors.login}>
        <Input value={login} placeholder="0555 12 34 56" autoComplete="off" dir="ltr" onChange={(event) => setLogin(event.target.value)} />
      </FormField>
      <FormField label={t('staff.role')} error={errors.role}>
        <Select value={role} onChange={(event) => setRole(event.target.value as GivenRole)}>
          {offered_roles(managers).map((choice) => (
            <option key={choice} value={choice}>
              {t(`roles.${choice}`)}
            </option>
          ))}
        </Select>
      </FormField>
      {needsAccount && (
        <>
          <p className="rounded-lg bg-info/15 px-3 py-2 text-sm text-fg" role="note">
            {t('staff.noAccount')}
          </p>
          <FormField label={t('auth.fullName')} error={errors.name}>
            <Input value={name} autoComplete="off" onChange={(event) => setName(event.target.value)} />
          </FormField>
          <FormField label={t('staff.tempPassword')} hint={t('staff.tempPasswordHint')} error={errors.password}>
            <Input value={password} autoComplete="new-password" onChange={(event) => setPassword(event.target.value)} />
          </FormField>
        </>
      )}
    </FormDialog>
  );
}
