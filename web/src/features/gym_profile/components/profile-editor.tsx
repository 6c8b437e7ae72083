import { useMutation, useQueryClient } from '@tanstack/react-query';
import { LocateFixed } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, CardBody, CardHeader, FormField, Input, Select, TextArea, ToggleChip, UserText, WilayaOptions } from '@/components/ui';
import { SPORTS } from '@/lib/plans';
import { field_errors } from '@/lib/api/error';
import { useAuth } from '@/lib/auth/auth-provider';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { DAYS, save_profile, type GymProfile } from '../api';
import { AMENITIES, map_point, profile_body, profile_form, set_day_time, toggle_day, toggle_value, type ProfileForm } from '../profile-form';
import { MapPreview } from './map-preview';

function FieldNote({ error }: { error?: string }) {
  if (!error) return null;
  return (
    <p className="text-xs text-danger" role="alert">
      <UserText>{error}</UserText>
    </p>
  );
}

function Section({ title, hint, children }: { title: ReactNode; hint?: ReactNode; children: ReactNode }) {
  return (
    <Card>
      <CardHeader title={title} description={hint} />
      <CardBody className="flex flex-col gap-4">{children}</CardBody>
    </Card>
  );
}

/** A pill for each option, pressed for the chosen ones; a press adds or takes out that option. */
function ChipChoices<T extends string>({
  options,
  chosen,
  label,
  onChange,
}: {
  options: readonly T[];
  chosen: string[];
  label(option: T): string;
  onChange(next: string[]): void;
}) {
  return (
    <div className="flex flex-wrap gap-2">
      {options.map((option) => (
        <ToggleChip key={option} on={chosen.includes(option)} onChange={(on) => onChange(toggle_value(chosen, option, on))}>
          {label(option)}
        </ToggleChip>
      ))}
    </div>
  );
}

/** The first error of a field or of any of its parts ("opening_hours.friday.0"). */
function error_of(errors: Record<string, string>, field: string): string | undefined {
  if (errors[field]) return errors[field];
  const key = Object.keys(errors).find((name) => name.startsWith(`${field}.`));
  return key ? errors[key] : undefined;
}

/** Reads the browser's position, as precisely as it can. */
function current_position(): Promise<GeolocationPosition> {
  return new Promise((resolve, reject) => {
    if (typeof navigator === 'undefined' || !navigator.geolocation) {
      reject(new Error('no geolocation'));
      return;
    }
    navigator.geolocation.getCurrentPosition(resolve, reject, { enableHighAccuracy: true, timeout: 15_000, maximumAge: 0 });
  });
}

/** The gym's information, location, opening hours, sports and amenities, saved together. */
export function ProfileEditor({ gym }: { gym: GymProfile }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const { refresh } = useAuth();
  const client = useQueryClient();
  const [form, setForm] = useState<ProfileForm>(() => profile_form(gym));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [locating, setLocating] = useState(false);
  const set = <K extends keyof ProfileForm>(key: K, value: ProfileForm[K]) => setForm((current) => ({ ...current, [key]: value }));
  const point = map_point(form.latitude, form.longitude);

  const save = useMutation({
    mutationFn: () => save_profile(gymId, profile_body(form)),
    onSuccess: () => {
      toast.success(t('common.saved'));
      setErrors({});
      void client.invalidateQueries({ queryKey: ['gym', gymId] });
      void refresh();
    },
    onError: (error) => {
      setErrors(field_errors(error));
      toast.error(<UserText>{error_text(error)}</UserText>);
    },
  });

  async function locate() {
    setLocating(true);
    try {
      const { coords } = await current_position();
      setForm((current) => ({ ...current, latitude: coords.latitude.toFixed(6), longitude: coords.longitude.toFixed(6) }));
    } catch {
      toast.error(t('gymProfile.locationError'));
    } finally {
      setLocating(false);
    }
  }

  const text_field = (key: 'name' | 'phone' | 'email' | 'city' | 'address', label: string, type = 'text') => (
    <FormField label={label} error={errors[key]}>
      <Input type={type} value={form[key]} onChange={(event) => set(key, event.target.value)} />
    </FormField>
  );

  return (
    <div className="flex flex-col gap-6">
      <Card>
        <CardHeader
          title={t('gymProfile.info')}
          action={
            <Button loading={save.isPending} onClick={() => save.mutate()}>
              {t('common.save')}
            </Button>
          }
        />
        <CardBody className="grid gap-4 sm:grid-cols-2">
          <div className="sm:col-span-2">{text_field('name', t('gym.name'))}</div>
          <FormField label={t('gymProfile.about')} error={errors.description} className="sm:col-span-2">
            <TextArea rows={3} value={form.description} onChange={(event) => set('description', event.target.value)} />
          </FormField>
          {text_field('phone', t('auth.phone'), 'tel')}
          {text_field('email', t('auth.email'), 'email')}
          <FormField label={t('gym.wilaya')} error={errors.wilaya}>
            <Select value={form.wilaya} onChange={(event) => set('wilaya', event.target.value)}>
              <WilayaOptions />
            </Select>
          </FormField>
          {text_field('city', t('gym.city'))}
          <div className="sm:col-span-2">{text_field('address', t('gym.address'))}</div>
        </CardBody>
      </Card>

      <Section title={t('gymProfile.location')} hint={t('gymProfile.locationHint')}>
        <div className="grid gap-4 sm:grid-cols-[1fr_1fr_auto] sm:items-end">
          <FormField label={t('gymProfile.latitude')} error={errors.latitude}>
            <Input inputMode="decimal" dir="ltr" placeholder="36.7538" value={form.latitude} onChange={(event) => set('latitude', event.target.value)} />
          </FormField>
          <FormField label={t('gymProfile.longitude')} error={errors.longitude}>
            <Input inputMode="decimal" dir="ltr" placeholder="3.0588" value={form.longitude} onChange={(event) => set('longitude', event.target.value)} />
          </FormField>
          <Button variant="outline" loading={locating} onClick={() => void locate()}>
            <LocateFixed className="size-4" aria-hidden />
            {t('gymProfile.useMyLocation')}
          </Button>
        </div>
        {point && <MapPreview latitude={point.latitude} longitude={point.longitude} title={t('gymProfile.location')} />}
      </Section>

      <Section title={t('gymProfile.openingHours')}>
        <ul className="flex flex-col gap-2">
          {DAYS.map((day) => {
            const hours = form.opening_hours[day];
            const label = t(`days.${day}`);
            return (
              <li key={day} className="flex min-h-10 flex-wrap items-center gap-3">
                <label className="flex w-36 items-center gap-2 text-sm font-medium text-fg">
                  <input
                    type="checkbox"
                    className="size-4 accent-primary"
                    checked={hours !== null}
                    onChange={(event) => set('opening_hours', toggle_day(form.opening_hours, day, event.target.checked))}
                  />
                  {label}
                </label>
                {hours ? (
                  <div className="flex items-center gap-2" dir="ltr">
                    <Input
                      type="time"
                      className="w-32"
                      aria-label={label}
                      value={hours[0]}
                      onChange={(event) => set('opening_hours', set_day_time(form.opening_hours, day, 0, event.target.value))}
                    />
                    <span aria-hidden>–</span>
                    <Input
                      type="time"
                      className="w-32"
                      aria-label={label}
                      value={hours[1]}
                      onChange={(event) => set('opening_hours', set_day_time(form.opening_hours, day, 1, event.target.value))}
                    />
                  </div>
                ) : (
                  <span className="text-sm text-muted">{t('gymProfile.closed')}</span>
                )}
              </li>
            );
          })}
        </ul>
        <FieldNote error={error_of(errors, 'opening_hours')} />
      </Section>

      <Section title={t('sports.clubSports')} hint={t('sports.clubSportsHint')}>
        <ChipChoices options={SPORTS} chosen={form.sports} label={(sport) => t(`sports.${sport}`)} onChange={(next) => set('sports', next)} />
        <FieldNote error={error_of(errors, 'sports')} />
      </Section>

      <Section title={t('gymProfile.amenities')}>
        <ChipChoices options={AMENITIES} chosen={form.amenities} label={(amenity) => t(`amenities.${amenity}`)} onChange={(next) => set('amenities', next)} />
        <FieldNote error={error_of(errors, 'amenities')} />
      </Section>
    </div>
  );
}
