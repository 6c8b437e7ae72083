export type { ClassTime, Group, Plan, Section } from './types';
export { groups_query, plans_query, sections_query, use_sections, type GroupMember, type StaffEntry } from './api';
export { DAY_KEYS, GROUP_COLORS, WEEK_ORDER, class_time_valid, sort_class_times } from './schedule';
export { SPORTS, sport_label, type Sport } from './sports';
export { PlanTabs } from './components/plan-tabs';
export { SectionsLine, SectionsPicker } from './components/sections-picker';
export { SportSelect } from './components/sport-select';
