export { DebtBadge, MembershipSummary, MemberStatusBadge } from './member-badges';
export { MembershipForm } from './membership-form';
export { IdCardButton } from './id-card-button';
export { PhotoDialog } from './photo-dialog';
export { MemberPhoto } from './member-photo';
