export type { ArchivableMembership, BinMember, MemberRow, MembershipBody, MembershipSummaryData, MembershipValues } from './types';
export { invalidate, member_bin_query, members_query, refresh_revenue_queries } from './api';
export { add_days, change_price, choose_plan, membership_body, membership_defaults, PAYMENT_METHODS, valid_until, type PaymentMethod } from './membership';
export { removal_allowed, use_removal_rule } from './removal';
export { purge_countdown } from './bin-countdown';
export { DebtBadge, MembershipSummary, MemberStatusBadge } from './components/member-badges';
export { MembershipForm } from './components/membership-form';
export { AddMemberDialog } from './components/add-member-dialog';
export { ArchiveMemberDialog } from './components/archive-member-dialog';
