export type { ClassTime, Group, Plan, Section } from './types';
export { groups_query, plans_query, sections_query, use_sections, type GroupMember, type StaffEntry } from './api';
export { SPORTS, sport_label, type Sport } from './sports';
