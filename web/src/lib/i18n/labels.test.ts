import { describe, expect, it } from 'vitest';
import i18n from '.';
import { checkin_method_label, payment_method_label, role_label } from './labels';

describe('the names of codes the server sends', () => {
  const t = i18n.getFixedT('fr');

  // A code the dictionaries do not hold shows as the server writes it, never as a key ("paymentMethods.cheque").
  it.each([
    { label: payment_method_label, code: 'bank_transfer', shown: 'Virement bancaire' },
    { label: payment_method_label, code: 'cheque', shown: 'cheque' },
    { label: payment_method_label, code: null, shown: '—' },
    { label: checkin_method_label, code: 'face', shown: 'Visage' },
    { label: checkin_method_label, code: 'palm_vein', shown: 'palm_vein' },
    { label: role_label, code: 'super_admin', shown: 'Super administrateur' },
    { label: role_label, code: 'coach', shown: 'coach' },
  ])('$label.name($code) in French: $shown', ({ label, code, shown }) => {
    expect(label(t, code as string)).toBe(shown);
  });
});
