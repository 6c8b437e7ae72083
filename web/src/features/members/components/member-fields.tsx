import type { ComponentProps } from 'react';
import { useTranslation } from 'react-i18next';
import { FormField, Input, Select } from '@/components/ui';
import type { PersonalValues } from '../member-edit';

/** Who the member is, as the add and the edit dialogs both ask it. */
export type PersonValues = Pick<PersonalValues, 'full_name' | 'phone' | 'gender' | 'date_of_birth'>;

type PersonFieldsProps = {
  value: PersonValues;
  onChange(patch: Partial<PersonValues>): void;
  /** The server's or the form's message per field. */
  errors: Record<string, string | undefined>;
  autoFocusName?: boolean;
};

/** The member's name, phone, gender and date of birth, laid out in the dialogs' two-column grid. */
export function PersonFields({ value, onChange, errors, autoFocusName }: PersonFieldsProps) {
  const { t } = useTranslation();
  return (
    <>
      <FormField label={t('members.fullName')} error={errors.full_name} className="sm:col-span-2">
        <Input autoFocus={autoFocusName} autoComplete="off" value={value.full_name} onChange={(e) => onChange({ full_name: e.target.value })} />
      </FormField>
      <FormField label={t('members.phone')} error={errors.phone}>
        <Input type="tel" dir="ltr" autoComplete="off" placeholder="0555 12 34 56" value={value.phone} onChange={(e) => onChange({ phone: e.target.value })} />
      </FormField>
      <FormField label={t('members.gender')} error={errors.gender}>
        <Select value={value.gender} onChange={(e) => onChange({ gender: e.target.value })}>
          <option value="">—</option>
          <option value="male">{t('members.genders.male')}</option>
          <option value="female">{t('members.genders.female')}</option>
        </Select>
      </FormField>
      <FormField label={t('members.birthDate')} error={errors.date_of_birth}>
        <Input type="date" value={value.date_of_birth} onChange={(e) => onChange({ date_of_birth: e.target.value })} />
      </FormField>
    </>
  );
}

type DigitsInputProps = Omit<ComponentProps<typeof Input>, 'onChange' | 'value'> & {
  value: string;
  /** The most digits kept. */
  most: number;
  onChange(digits: string): void;
};

/** A number typed or read as text (a code, a card): anything but digits is dropped, and at most `most` are kept. */
export function DigitsInput({ most, onChange, ...input }: DigitsInputProps) {
  return (
    <Input inputMode="numeric" dir="ltr" autoComplete="off" maxLength={most} onChange={(e) => onChange(e.target.value.replace(/\D/g, '').slice(0, most))} {...input} />
  );
}

type BadgeNumberFieldProps = { value: string; onChange(badge: string): void; error?: string; readerEnabled: boolean };

/** The member's RFID card number; its hint says whether the desk's reader can fill it. */
export function BadgeNumberField({ value, onChange, error, readerEnabled }: BadgeNumberFieldProps) {
  const { t } = useTranslation();
  return (
    <FormField
      label={`${t('members.badgeNumber')} (${t('common.optional')})`}
      hint={t(readerEnabled ? 'members.badgeNumberReaderHint' : 'members.badgeNumberHint')}
      error={error}
    >
      <DigitsInput most={20} value={value} onChange={onChange} />
    </FormField>
  );
}
