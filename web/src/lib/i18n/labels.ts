import { one_of, type Translate } from '.';

/** The payment methods, in the order they are offered; each has a text under `paymentMethods`. */
export const PAYMENT_METHODS = ['cash', 'ccp', 'baridimob', 'card', 'bank_transfer', 'other'] as const;
export type PaymentMethodCode = (typeof PAYMENT_METHODS)[number];

/** The ways in a check-in records, each with a text under `methods`. */
export const CHECKIN_METHODS = ['member_qr', 'card', 'gym_qr', 'geofence', 'button', 'manual', 'qr', 'nfc', 'biometric', 'roll_call', 'code', 'drop_in', 'face'] as const;
export type CheckinMethodCode = (typeof CHECKIN_METHODS)[number];

/** The roles a person holds (in a gym, or on the platform), each with a text under `roles`. */
export const ROLE_CODES = ['owner', 'manager', 'receptionist', 'trainer', 'super_admin'] as const;

const NONE = '—';

/** A payment method's name; "—" without one; a method the page does not know as the server writes it. */
export function payment_method_label(t: Translate, method: string | null | undefined): string {
  if (!method) return NONE;
  const known = one_of(PAYMENT_METHODS, method);
  return known ? t(`paymentMethods.${known}`) : method;
}

/** How a check-in was made; a method the page does not know as the server writes it. */
export function checkin_method_label(t: Translate, method: string): string {
  const known = one_of(CHECKIN_METHODS, method);
  return known ? t(`methods.${known}`) : method;
}

/** A role's name; a role the page does not know as the server writes it. */
export function role_label(t: Translate, role: string): string {
  const known = one_of(ROLE_CODES, role);
  return known ? t(`roles.${known}`) : role;
}
