import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Dialog, FormDialog, LoadError, Spinner, UserText } from '@/components/ui';
import { use_card_reader } from '@/lib/reader';
import { use_gates } from '@/lib/gates';
import { api } from '@/lib/api/client';
import { field_errors } from '@/lib/api/error';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { invalidate, refresh_revenue_queries } from '../api';
import { member_query, refresh_member, type MemberDetailAnswer } from '../detail';
import {
  check_form,
  editable_memberships,
  first_membership,
  membership_changes,
  membership_edit_values,
  membership_schema,
  personal_changes,
  personal_schema,
  personal_values,
  type MembershipEditValues,
  type PersonalValues,
} from '../member-edit';
import { ChangeMemberPhoto } from './change-member-photo';
import { MembershipEditSection, NoMembershipToEdit } from './membership-edit-section';
import { PersonalSection } from './personal-section';
import type { SectionErrors } from './section-errors';
import { RenewDialog } from './renew-dialog';

export type MemberEditDialogProps = {
  memberId: string;
  /** The membership to edit first; else the current one. */
  membershipId?: string | null;
  open: boolean;
  onOpenChange(open: boolean): void;
};

/** A section's field errors by field, and the messages of fields it does not show. */
const NO_ERRORS: SectionErrors = { fields: {}, other: null };

const PERSONAL_FIELDS = ['full_name', 'phone', 'gender', 'date_of_birth', 'notes', 'checkin_code', 'badge_number', 'status'];
const MEMBERSHIP_FIELDS = ['plan_id', 'group_id', 'section_ids', 'start_date', 'end_date', 'sessions_total', 'sessions_used', 'price', 'notes'];

/** The server's field errors placed on a section's fields ("section_ids.0" on "section_ids"). */
function place_errors(found: Record<string, string>, fields: string[]): SectionErrors {
  const placed: Record<string, string> = {};
  const other: string[] = [];
  for (const [name, message] of Object.entries(found)) {
    const field = name.split('.')[0];
    if (fields.includes(field)) placed[field] ??= message;
    else other.push(message);
  }
  return { fields: placed, other: other.length ? other.join(' ') : null };
}

/** Edits a member and one of their memberships in one save. */
export function MemberEditDialog({ memberId, membershipId, open, onOpenChange }: MemberEditDialogProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const detail = useQuery({ ...member_query(gymId, memberId), enabled: open });
  if (!open) return null;
  const close = () => onOpenChange(false);

  if (!detail.data) {
    return (
      <Dialog open onOpenChange={(next) => !next && close()} title={t('memberEdit.title')}>
        {detail.isError ? (
          <LoadError error={detail.error} onRetry={() => void detail.refetch()} />
        ) : (
          <div className="flex justify-center py-10" role="status" aria-live="polite">
            <Spinner className="size-7" />
          </div>
        )}
      </Dialog>
    );
  }
  return <EditForm answer={detail.data} membershipId={membershipId ?? null} onClose={close} />;
}

type EditFormProps = { answer: MemberDetailAnswer; membershipId: string | null; onClose(): void };

function EditForm({ answer, membershipId, onClose }: EditFormProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const member = answer.member;
  const memberId = String(member.id);
  const editable = useMemo(() => editable_memberships(answer.memberships), [answer.memberships]);

  // What was last known to be stored: the changes are worked out against it,
  // and a part that saved moves it on, so a retry sends only what is left.
  const [personalBase, setPersonalBase] = useState<PersonalValues>(() => personal_values(member));
  const [personal, setPersonal] = useState<PersonalValues>(personalBase);
  const [msBase, setMsBase] = useState<MembershipEditValues | null>(() => {
    const first = first_membership(editable, membershipId, member.current_membership?.id);
    return first ? membership_edit_values(first) : null;
  });
  const [membership, setMembership] = useState<MembershipEditValues | null>(msBase);
  const [planFilled, setPlanFilled] = useState(false);
  const [personalErrors, setPersonalErrors] = useState<SectionErrors>(NO_ERRORS);
  const [membershipErrors, setMembershipErrors] = useState<SectionErrors>(NO_ERRORS);
  const [saving, setSaving] = useState(false);
  const [renewing, setRenewing] = useState(false);

  const gates = use_gates(gymId);
  const has_card_gate = gates.some((gate) => gate.driver.kind === 'c3' || gate.driver.kind === 'web_box');
  // A card read by the desk's reader while the dialog is open fills the card number.
  const reader = use_card_reader((number) => setPersonal((p) => ({ ...p, badge_number: number.slice(0, 20) })), { inDialog: true });
  const show_card = has_card_gate || reader.enabled || !!member.badge_number;

  function load_membership(id: string) {
    const chosen = editable.find((m) => String(m.id) === id);
    if (!chosen) return;
    const values = membership_edit_values(chosen);
    setMsBase(values);
    setMembership(values);
    setPlanFilled(false);
    setMembershipErrors(NO_ERRORS);
  }

  // A membership added from this dialog (none could be edited before) is taken up at once.
  const first_editable = editable[0]?.id;
  const none_chosen = membership === null;
  useEffect(() => {
    if (none_chosen && first_editable !== undefined) load_membership(String(first_editable));
    // Runs when those two change, not each time load_membership is made anew.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [none_chosen, first_editable]);

  const chosen = membership ? (editable.find((m) => String(m.id) === membership.id) ?? null) : null;
  const price_negative = !!membership && membership.price.trim() !== '' && Number(membership.price) < 0;
  const can_save = personal.full_name.trim() !== '' && !price_negative;

  function refresh() {
    refresh_member(client, gymId, memberId);
    void client.invalidateQueries({ queryKey: ['member-debts', gymId, memberId] });
    invalidate(client, gymId, ['live']);
    refresh_revenue_queries(client, gymId);
  }

  async function save() {
    if (saving || !can_save) return;
    const personal_problems = check_form(personal_schema, personal);
    const membership_problems = membership ? check_form(membership_schema, membership) : null;
    setPersonalErrors(personal_problems ? { fields: translate(personal_problems), other: null } : NO_ERRORS);
    setMembershipErrors(membership_problems ? { fields: translate(membership_problems), other: null } : NO_ERRORS);
    if (personal_problems || membership_problems) return;

    const member_body = personal_changes(personalBase, personal);
    const membership_body = membership && msBase ? membership_changes(msBase, membership) : {};
    if (Object.keys(member_body).length === 0 && Object.keys(membership_body).length === 0) {
      onClose();
      return;
    }

    setSaving(true);
    let part: 'personal' | 'membership' = 'personal';
    try {
      if (Object.keys(member_body).length > 0) {
        await api.put(`/gyms/${gymId}/members/${memberId}`, member_body);
        setPersonalBase(personal);
      }
      part = 'membership';
      if (membership && Object.keys(membership_body).length > 0) {
        await api.put(`/gyms/${gymId}/members/${memberId}/memberships/${membership.id}`, membership_body);
        setMsBase(membership);
      }
      toast.success(t('memberEdit.saved'));
      refresh();
      onClose();
    } catch (error) {
      // The member part may have been saved before the membership part failed.
      refresh();
      const found = field_errors(error);
      if (Object.keys(found).length === 0) toast.error(<UserText>{error_text(error)}</UserText>);
      else if (part === 'personal') setPersonalErrors(place_errors(found, PERSONAL_FIELDS));
      else setMembershipErrors(place_errors(found, MEMBERSHIP_FIELDS));
    } finally {
      setSaving(false);
    }
  }

  function translate(problems: Record<string, string>): Record<string, string> {
    return Object.fromEntries(Object.entries(problems).map(([field, key]) => [field, t(key)]));
  }

  return (
    <>
      <FormDialog
        formId="member-edit"
        title={t('memberEdit.title')}
        description={t('memberEdit.subtitle')}
        size="lg"
        busy={saving}
        canSave={can_save}
        lockWhileBusy
        onClose={onClose}
        onSubmit={() => void save()}
        formClassName="flex flex-col gap-6"
      >
        <div className="flex items-center gap-4">
          <ChangeMemberPhoto memberId={memberId} name={personal.full_name} photo={member.photo} memberNumber={member.member_number} />
          <p className="min-w-0 text-lg font-semibold text-fg">
            <UserText>{personal.full_name}</UserText>
          </p>
        </div>

        <PersonalSection value={personal} onChange={setPersonal} errors={personalErrors} showCard={show_card} readerEnabled={reader.enabled} />

        {membership && chosen ? (
          <MembershipEditSection
            memberships={editable}
            chosen={chosen}
            value={membership}
            stored={msBase ?? membership}
            onChange={setMembership}
            onChoose={load_membership}
            planFilled={planFilled}
            onPlanFilled={setPlanFilled}
            errors={membershipErrors}
          />
        ) : (
          <NoMembershipToEdit onAdd={() => setRenewing(true)} />
        )}
      </FormDialog>
      {/* Outside the form above: its own form's submit must not reach this one. */}
      <RenewDialog member={member} open={renewing} onOpenChange={setRenewing} />
    </>
  );
}
