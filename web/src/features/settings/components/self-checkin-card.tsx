import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Card, CardBody, CardHeader, FormField, Input } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { RADIUS_MAX, RADIUS_MIN, RADIUS_STEP } from '../radius';
import type { AttendanceSettings, SelfCheckinMode } from '../types';

const MODES: SelfCheckinMode[] = ['disabled', 'geofence', 'button'];

type SelfCheckinCardProps = {
  gymId: string;
  settings: AttendanceSettings;
  /** The radius field's text (what is being typed, else the saved radius). */
  radiusText: string;
  onMode(mode: SelfCheckinMode): void;
  onRadiusType(text: string): void;
  onRadiusLeave(): void;
};

/** Whether members may check themselves in from the app, and from how far in location mode. */
export function SelfCheckinCard({ gymId, settings, radiusText, onMode, onRadiusType, onRadiusLeave }: SelfCheckinCardProps) {
  const { t } = useTranslation();
  const mode = settings.self_checkin_mode;
  return (
    <Card>
      <CardHeader title={t('settings.selfCheckin')} description={t('settings.selfCheckinHint')} />
      <CardBody className="flex flex-col gap-4">
        <div role="radiogroup" aria-label={t('settings.selfCheckin')} className="grid gap-2 sm:grid-cols-3">
          {MODES.map((choice) => {
            const unavailable = choice === 'geofence' && !settings.has_location;
            return (
              <label
                key={choice}
                className={class_join(
                  'flex cursor-pointer flex-col gap-1 rounded-lg border p-3 text-sm',
                  mode === choice ? 'border-primary bg-primary/10' : 'border-line hover:bg-subtle',
                  unavailable && 'cursor-not-allowed opacity-60',
                )}
              >
                <span className="flex items-center gap-2 font-semibold text-fg">
                  <input type="radio" name={`self-checkin-${gymId}`} value={choice} checked={mode === choice} disabled={unavailable} onChange={() => onMode(choice)} />
                  {t(`settings.modes.${choice}.title`)}
                </span>
                <span className="text-muted">{t(`settings.modes.${choice}.body`)}</span>
              </label>
            );
          })}
        </div>
        {!settings.has_location && (
          <Link to={`/g/${gymId}/profile`} className="text-sm font-medium text-info hover:underline">
            {t('settings.setLocationFirst')}
          </Link>
        )}
        {mode === 'geofence' && (
          <FormField label={t('settings.radius')} hint={t('settings.radiusHint')} className="max-w-xs">
            <Input
              type="number"
              inputMode="numeric"
              min={RADIUS_MIN}
              max={RADIUS_MAX}
              step={RADIUS_STEP}
              value={radiusText}
              onChange={(event) => onRadiusType(event.target.value)}
              onBlur={onRadiusLeave}
            />
          </FormField>
        )}
      </CardBody>
    </Card>
  );
}
