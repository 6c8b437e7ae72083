export type { ClassTime, Group, Plan, Section } from './types';
export { groups_query, plans_query, sections_query } from './api';
