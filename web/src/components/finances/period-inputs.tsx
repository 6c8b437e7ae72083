import { useTranslation } from 'react-i18next';
import { Input } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { chosen_preset, preset_range, PERIOD_PRESETS, type Period } from '@/lib/periods';
import { use_gym_today } from '@/lib/gym';

type PeriodInputsProps = {
  value: Period;
  onChange(period: Period): void;
  /** Without the preset buttons (the payments page shows only the two dates). */
  presets?: boolean;
  className?: string;
};

/** The two dates of a period joined by "→", and the preset buttons; the matching preset shows as chosen. */
export function PeriodInputs({ value, onChange, presets = true, className }: PeriodInputsProps) {
  const { t } = useTranslation();
  // Worked out on each render: a page left open past midnight still marks the right preset.
  const today = use_gym_today();
  const chosen = chosen_preset(value, today);
  return (
    <div className={class_join('flex flex-wrap items-center gap-3', className)}>
      <div className="flex items-center gap-2">
        <Input
          type="date"
          className="w-auto"
          aria-label={t('finances.from')}
          value={value.start_date}
          max={value.end_date || undefined}
          onChange={(e) => onChange({ ...value, start_date: e.target.value })}
        />
        <span aria-hidden className="inline-block text-muted rtl:rotate-180">
          →
        </span>
        <Input
          type="date"
          className="w-auto"
          aria-label={t('finances.to')}
          value={value.end_date}
          min={value.start_date || undefined}
          onChange={(e) => onChange({ ...value, end_date: e.target.value })}
        />
      </div>
      {presets && (
        <div className="flex flex-wrap gap-1" role="group" aria-label={t('cash.period')}>
          {PERIOD_PRESETS.map((key) => {
            const on = chosen === key;
            return (
              <button
                key={key}
                type="button"
                aria-pressed={on}
                onClick={() => onChange(preset_range(key, today))}
                className={class_join(
                  'h-8 rounded-lg border px-3 text-sm font-medium transition-colors',
                  on ? 'border-primary bg-primary/20 text-fg' : 'border-line text-muted hover:bg-subtle hover:text-fg',
                )}
              >
                {t(`finances.presets.${key}`)}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
