import type { CheckinResult } from '@/lib/checkin';
import type { Plan } from '@/lib/plans';

/** A plan as the plans list gives it: "Monthly", 3,000 DA for 30 days, unlimited sessions. */
export function plan(patch: Partial<Plan> = {}): Plan {
  return {
    id: 'p1',
    name: 'Monthly',
    price: 3000,
    duration_days: 30,
    sessions_limit: null,
    description: null,
    features: [],
    is_featured: false,
    is_active: true,
    section_ids: null,
    sections: null,
    sport: null,
    ...patch,
  };
}

/** A check-in answer: let in, with no member, visit or membership attached unless the patch gives them. */
export function checkin_result(patch: Partial<CheckinResult> = {}): CheckinResult {
  return {
    status: 'granted',
    reason: null,
    message: '',
    warnings: [],
    offline: false,
    checkin: null,
    reentry: null,
    passage: false,
    member: null,
    membership: null,
    ...patch,
  };
}
