import { useTranslation } from 'react-i18next';
import { FormError, FormField, Input, Select, TextArea } from '@/components/ui';
import type { PersonalValues } from '../member-edit';
import type { SectionErrors } from './member-edit-dialog';
import { SwipedCardOffer } from './swiped-card-offer';

type PersonalSectionProps = {
  value: PersonalValues;
  onChange(value: PersonalValues): void;
  errors: SectionErrors;
  /** The RFID card number is offered (a card gate, the desk reader, or a card already given). */
  showCard: boolean;
  readerEnabled: boolean;
};

const digits = (text: string, most: number) => text.replace(/\D/g, '').slice(0, most);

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
        <FormField label={t('members.fullName')} error={error('full_name')} className="sm:col-span-2">
          <Input autoComplete="off" value={value.full_name} onChange={(e) => set({ full_name: e.target.value })} />
        </FormField>
        <FormField label={t('members.phone')} error={error('phone')}>
          <Input type="tel" dir="ltr" autoComplete="off" placeholder="0555 12 34 56" value={value.phone} onChange={(e) => set({ phone: e.target.value })} />
        </FormField>
        <FormField label={t('members.gender')} error={error('gender')}>
          <Select value={value.gender} onChange={(e) => set({ gender: e.target.value })}>
            <option value="">—</option>
            <option value="male">{t('members.genders.male')}</option>
            <option value="female">{t('members.genders.female')}</option>
          </Select>
        </FormField>
        <FormField label={t('members.birthDate')} error={error('date_of_birth')}>
          <Input type="date" value={value.date_of_birth} onChange={(e) => set({ date_of_birth: e.target.value })} />
        </FormField>
        <FormField label={optional(t('members.checkinCode'))} hint={t('members.checkinCodeHint')} error={error('checkin_code')}>
          <Input
            inputMode="numeric"
            dir="ltr"
            autoComplete="off"
            maxLength={4}
            value={value.checkin_code}
            onChange={(e) => set({ checkin_code: digits(e.target.value, 4) })}
          />
        </FormField>
        {showCard && (
          <div className="flex flex-col gap-2">
            <FormField
              label={optional(t('members.badgeNumber'))}
              hint={t(readerEnabled ? 'members.badgeNumberReaderHint' : 'members.badgeNumberHint')}
              error={error('badge_number')}
            >
              <Input
                inputMode="numeric"
                dir="ltr"
                autoComplete="off"
                maxLength={20}
                value={value.badge_number}
                onChange={(e) => set({ badge_number: digits(e.target.value, 20) })}
              />
            </FormField>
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
