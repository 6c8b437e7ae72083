export type { StaffEntry } from './types';
export { staff_query } from './api';
