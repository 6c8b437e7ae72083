import { useTranslation } from 'react-i18next';
import { FormError, FormField, Select, TextArea } from '@/components/ui';
import type { PersonalValues } from '../member-edit';
import type { SectionErrors } from './section-errors';
import { BadgeNumberField, DigitsInput, PersonFields } from './member-fields';
import { SwipedCardOffer } from './swiped-card-offer';

type PersonalSectionProps = {
  value: PersonalValues;
  onChange(value: PersonalValues): void;
  errors: SectionErrors;
  /** The RFID card number is offered (a card gate, the desk reader, or a card already given). */
  showCard: boolean;
  readerEnabled: boolean;
};

/** The member's own fields of the edit dialog. */
export function PersonalSection({ value, onChange, errors, showCard, readerEnabled }: PersonalSectionProps) {
  const { t } = useTranslation();
  const set = (patch: Partial<PersonalValues>) => onChange({ ...value, ...patch });
  const error = (field: keyof PersonalValues) => errors.fields[field];
  const optional = (label: string) => `${label} (${t('common.optional')})`;

  return (
    <section aria-labelledby="member-edit-personal" className="flex flex-col gap-4">
      <h3 id="member-edit-personal" className="text-base font-semibold text-fg">
        {t('memberEdit.personal')}
      </h3>
      <FormError message={errors.other} />
      <div className="grid gap-4 sm:grid-cols-2">
        <PersonFields value={value} onChange={set} errors={errors.fields} />
        <FormField label={optional(t('members.checkinCode'))} hint={t('members.checkinCodeHint')} error={error('checkin_code')}>
          <DigitsInput most={4} value={value.checkin_code} onChange={(checkin_code) => set({ checkin_code })} />
        </FormField>
        {showCard && (
          <div className="flex flex-col gap-2">
            <BadgeNumberField value={value.badge_number} onChange={(badge_number) => set({ badge_number })} error={error('badge_number')} readerEnabled={readerEnabled} />
            <SwipedCardOffer value={value.badge_number} onUse={(card) => set({ badge_number: card })} />
          </div>
        )}
        <FormField label={t('memberEdit.accountStatus')} error={error('status')}>
          <Select value={value.status} onChange={(e) => set({ status: e.target.value })}>
            <option value="active">{t('memberEdit.statusActive')}</option>
            <option value="blocked">{t('memberEdit.statusBlocked')}</option>
          </Select>
        </FormField>
        <FormField label={optional(t('terms.notes'))} error={error('notes')} className="sm:col-span-2">
          <TextArea value={value.notes} onChange={(e) => set({ notes: e.target.value })} />
        </FormField>
      </div>
    </section>
  );
}
