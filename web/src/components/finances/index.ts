export { Shares, share_percent, type ShareRow } from './shares';
export { PeriodInputs } from './period-inputs';
