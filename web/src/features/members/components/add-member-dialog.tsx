import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { FormDialog, FormError, FormField, TextArea, UserText } from '@/components/ui';
import { api } from '@/lib/api/client';
import { field_errors } from '@/lib/api/error';
import { new_uuid } from '@/lib/device-id';
import { use_card_reader } from '@/lib/reader';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { invalidate } from '../api';
import { membership_body, membership_defaults } from '@/lib/members/membership';
import type { MembershipValues } from '@/lib/members/types';
import { BadgeNumberField, PersonFields, type PersonValues } from './member-fields';
import { MembershipForm } from '@/components/members/membership-form';

type AddMemberDialogProps = {
  onClose(): void;
  /** The new member's id, once the server has registered them. */
  onCreated(id: string): void;
  /** A fingerprint terminal's user id that the new member is linked to. */
  devicePin?: string | number | null;
  initialName?: string;
  /** Called after the dialog has closed, whichever way. */
  onClosed?(): void;
};

const MEMBER_FIELDS = ['full_name', 'phone', 'gender', 'date_of_birth', 'badge_number', 'notes'];
const MEMBERSHIP_PREFIX = 'membership.';

/** Splits the server's field errors between the member's fields, the membership form's and the rest. */
function split_errors(all: Record<string, string>) {
  const member: Record<string, string> = {};
  const membership: Record<string, string> = {};
  const other: string[] = [];
  for (const [field, message] of Object.entries(all)) {
    if (field.startsWith(MEMBERSHIP_PREFIX)) membership[field.slice(MEMBERSHIP_PREFIX.length)] = message;
    else if (MEMBER_FIELDS.includes(field)) member[field] = message;
    else other.push(message);
  }
  return { member, membership, other: other.length ? other.join(' ') : null };
}

const or_null = (text: string) => text.trim() || null;

/** Registers a member, and by default sells their first membership in the same step. */
export function AddMemberDialog({ onClose, onCreated, devicePin, initialName, onClosed }: AddMemberDialogProps) {
  const { t } = useTranslation();
  const { gymId, gym } = useGym();
  const client = useQueryClient();
  const has_pin = devicePin !== undefined && devicePin !== null && devicePin !== '';
  // The ids of the member, the sale and its debt are made once for the
  // dialog's life and sent with every attempt: a retry after a lost answer
  // names the same rows, so the server cannot register the member (or sell
  // the membership) twice.
  const [ids] = useState(() => ({ member: new_uuid(), membership: new_uuid(), debt: new_uuid() }));
  const [person, setPerson] = useState<PersonValues>({ full_name: initialName ?? '', phone: '', gender: '', date_of_birth: '' });
  const { full_name, phone, gender, date_of_birth } = person;
  const [badge_number, setBadgeNumber] = useState('');
  const [notes, setNotes] = useState('');
  const [sell, setSell] = useState(true);
  const [membership, setMembership] = useState<MembershipValues>(() => membership_defaults(null, undefined, gym.timezone));
  const [errors, setErrors] = useState<ReturnType<typeof split_errors>>({ member: {}, membership: {}, other: null });
  const [saving, setSaving] = useState(false);
  // A card swiped on the reader while the dialog is open fills the card
  // number instead of checking someone in.
  const reader = use_card_reader((number) => setBadgeNumber(number.slice(0, 20)), { inDialog: true });

  function close() {
    onClose();
    onClosed?.();
  }

  async function submit() {
    if (!full_name.trim() || saving) return;
    setSaving(true);
    setErrors({ member: {}, membership: {}, other: null });
    const body = {
      id: ids.member,
      full_name: full_name.trim(),
      phone: or_null(phone),
      gender: gender || null,
      date_of_birth: date_of_birth || null,
      notes: or_null(notes),
      ...(badge_number ? { badge_number } : {}),
      membership: sell ? { ...membership_body(membership), id: ids.membership, debt_id: ids.debt } : null,
      device_pin: has_pin ? String(devicePin) : null,
    };
    try {
      const created = await api.post<{ id: string; member_number: number }>(`/gyms/${gymId}/members`, body);
      toast.success(t('members.createdToast', { number: created.member_number }));
      invalidate(client, gymId, has_pin ? ['members', 'stats', 'attendance', 'device-users'] : ['members', 'stats']);
      onCreated(String(created.id ?? ids.member));
      close();
    } catch (error) {
      const found = split_errors(field_errors(error));
      if (Object.keys(found.member).length || Object.keys(found.membership).length || found.other) setErrors(found);
      else toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setSaving(false);
    }
  }

  return (
    <FormDialog
      formId="add-member"
      title={t('members.add')}
      description={t('members.addDescription')}
      size="lg"
      busy={saving}
      canSave={!!full_name.trim()}
      lockWhileBusy
      onClose={close}
      onSubmit={() => void submit()}
    >
      <FormError message={errors.other} />
      {has_pin && <p className="rounded-lg border border-info/40 bg-info/10 px-3 py-2 text-sm text-fg">{t('members.fromDevice', { pin: String(devicePin) })}</p>}
      <div className="grid gap-4 sm:grid-cols-2">
        <PersonFields value={person} onChange={(patch) => setPerson((p) => ({ ...p, ...patch }))} errors={errors.member} autoFocusName />
        <BadgeNumberField value={badge_number} onChange={setBadgeNumber} error={errors.member.badge_number} readerEnabled={reader.enabled} />
        <FormField label={`${t('terms.notes')} (${t('common.optional')})`} error={errors.member.notes} className="sm:col-span-2">
          <TextArea value={notes} onChange={(e) => setNotes(e.target.value)} />
        </FormField>
      </div>
      <label className="flex items-center gap-2 text-sm font-medium text-fg">
        <input type="checkbox" className="size-4" checked={sell} onChange={(e) => setSell(e.target.checked)} />
        {t('members.sellFirstMembership')}
      </label>
      {sell && <MembershipForm value={membership} onChange={setMembership} errors={errors.membership} />}
    </FormDialog>
  );
}
