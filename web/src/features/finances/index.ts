export {
  PERIOD_PRESETS,
  calendar_day,
  chart_period_label,
  chosen_preset,
  is_valid_period,
  preset_range,
  type Period,
  type PeriodPreset,
} from './periods';
export { Shares, share_percent, type ShareRow } from './components/shares';
export { PeriodInputs } from './components/period-inputs';
export { MoneyChart } from './components/money-chart';
