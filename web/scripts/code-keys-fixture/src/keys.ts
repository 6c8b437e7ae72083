// Small cases for the built-key check (scripts/code-keys.mjs): each line
// builds keys the way page code does, right or wrong.
declare function t(key: string, values?: Record<string, unknown>): string;
const i18n = { t };

type Ledger = 'finances' | 'payments';
const TABS = ['debtsPaid', 'owing'] as const;

// The group is a value: the page asks for "finances.member" too.
export const header = (ledger: Ledger) => t(`${ledger}.member`);
// A typed union and a table expand to every value.
export const column = (name: 'date' | 'member') => t(`payments.${name}`);
export const tabs = TABS.map((tab) => t(`finances.tabs.${tab}`));
// A plural family counts as held.
export const units = (count: number, kind: 'units') => t(`shop.kpi.${kind}`, { count });
// Built before the call, still a key.
export function way(direction: 'in' | 'out') {
  const key = `door.${direction}`;
  return t(key);
}
// Faults: an open value, a key without its group, a value that may be missing.
export const method = (code: string) => i18n.t(`paymentMethods.${code}`);
export const hint = (label: 'allowCard') => t(`${label}Hint`);
export const role = (code?: 'owner') => t(`roles.${code}`);
// Not keys: an address, and a text with no group in front.
export const path = (id: string) => `/gyms/${id}/members`;
export const note = (name: string) => `hello.${name}`;
