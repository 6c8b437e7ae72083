export { DAY_KEYS, GROUP_COLORS, WEEK_ORDER, class_time_valid, sort_class_times } from './schedule';
export { SportSelect } from './components/sport-select';
