export type { AdminGym, AdminUser } from './types';
