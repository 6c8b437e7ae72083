import type { DeskView } from '../types';
import { badge_numbers_match, normalise_badge } from './badge';
import { fields_error, has_key, type FieldProblems } from './common';
import { MIN_PHONE_LENGTH, normalise_phone } from './phone';

/** A member's own fields, taken from a body when present. */
export const MEMBER_FIELDS = [
  'full_name',
  'phone',
  'gender',
  'date_of_birth',
  'guardian_name',
  'guardian_phone',
  'license_number',
  'license_expires_on',
  'medical_expires_on',
  'status',
  'notes',
] as const;

const CHECKIN_CODE = /^\d{4}$/;
const DATE_FIELDS = ['date_of_birth', 'license_expires_on', 'medical_expires_on'];
const GENDERS = ['male', 'female'];
const STATUSES = ['active', 'blocked'];

/** A calendar day as "YYYY-MM-DD" that exists. */
function is_day(value: unknown): boolean {
  if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
  const [y, m, d] = value.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d)).toISOString().slice(0, 10) === value;
}

/**
 * A member's fields as a create (no `memberId`) or an edit gives them, in
 * stored form and checked as the server checks them: empty texts become
 * null, phone numbers go to international form, the name is required on a
 * create or when given, the birth date lies before the gym's today, and the
 * check-in code and card number are well formed and held by no other member.
 * Every failing field is reported at once.
 */
export function member_fields_from_body(view: DeskView, body: Record<string, unknown>, memberId?: string | null): Record<string, unknown> {
  const fields: Record<string, unknown> = {};
  const problems: FieldProblems = {};
  for (const name of MEMBER_FIELDS) {
    if (!has_key(body, name)) continue;
    const value = body[name];
    fields[name] = value === '' ? null : value;
  }

  for (const name of ['phone', 'guardian_phone']) {
    if (!has_key(fields, name)) continue;
    const phone = normalise_phone(fields[name]);
    fields[name] = phone;
    if (phone !== null && phone.length < MIN_PHONE_LENGTH) problems[name] = 'phoneInvalid';
  }

  const creating = memberId === undefined || memberId === null;
  if (creating || has_key(fields, 'full_name')) {
    const name = typeof fields.full_name === 'string' ? fields.full_name.trim() : '';
    fields.full_name = name;
    if (name === '') problems.full_name = 'nameRequired';
  }

  // What the server's form checks refuse would be refused on replay: they
  // are refused here already, so that nothing is accepted offline in vain.
  for (const name of DATE_FIELDS) {
    const value = fields[name];
    if (value !== undefined && value !== null && !is_day(value)) problems[name] = 'generic';
  }
  const born = fields.date_of_birth;
  if (!problems.date_of_birth && born !== undefined && born !== null && String(born) >= view.today) problems.date_of_birth = 'birthDateInvalid';
  if (has_key(fields, 'gender') && fields.gender !== null && !GENDERS.includes(String(fields.gender))) problems.gender = 'generic';
  if (has_key(fields, 'status')) {
    // A status is never cleared: none given keeps the member's (or "active").
    if (fields.status === null || fields.status === undefined) delete fields.status;
    else if (!STATUSES.includes(String(fields.status))) problems.status = 'generic';
  }

  const others = Object.values(view.members).filter((member) => creating || String(member.id) !== memberId);

  if (has_key(body, 'checkin_code')) {
    const raw = body.checkin_code;
    const code = raw === null || raw === undefined || raw === '' ? null : String(raw);
    if (code !== null && !CHECKIN_CODE.test(code)) problems.checkin_code = 'checkinCodeFormat';
    else if (code !== null && others.some((member) => member.checkin_code !== null && String(member.checkin_code) === code)) {
      problems.checkin_code = 'checkinCodeTaken';
    }
    fields.checkin_code = code;
  }

  if (has_key(body, 'badge_number')) {
    const badge = normalise_badge(body.badge_number);
    if (badge === false) problems.badge_number = 'badgeNumberFormat';
    else if (
      badge !== null &&
      others.some((member) => {
        const held = member.badge_number;
        return held !== null && held !== undefined && held !== '' && badge_numbers_match(String(held), badge);
      })
    ) {
      problems.badge_number = 'badgeNumberTaken';
    }
    fields.badge_number = badge === false ? null : badge;
  }

  if (Object.keys(problems).length > 0) throw fields_error(problems);
  return fields;
}
