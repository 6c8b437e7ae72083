export type { ArchivableMembership, BinMember, MemberRow, MembershipBody, MembershipSummaryData, MembershipValues } from './types';
export { add_days, change_price, choose_plan, debt_of, membership_body, membership_defaults, PAYMENT_METHODS, valid_until, type PaymentMethod } from './membership';
export { next_start_day } from './renewal';
