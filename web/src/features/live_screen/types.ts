/** A membership as an arrival shows it. */
export type LiveMembershipState = 'active' | 'expiring' | 'expired' | 'none';

export type LiveMember = {
  id: string;
  member_number: number | null;
  full_name: string;
  photo: string | null;
  status: string;
  balance_due: number;
  membership: {
    state: LiveMembershipState;
    plan_name: string | null;
    end_date: string | null;
    days_remaining: number | null;
    sessions_remaining: number | null;
  };
};

export type LiveDropIn = { id: string; name: string | null; type_name: string | null; photo: string | null };

export type LiveStatus = 'granted' | 'denied' | 'unknown_user';

/** One arrival on the live screen: a server record or one decided on this PC. */
export type LiveEvent = {
  key: string;
  at: string;
  status: LiveStatus;
  reason: string | null;
  message: string | null;
  method: string;
  /** "gate:<gate id>", "terminal:<serial>" or null. */
  door: string | null;
  pin: string | null;
  device_user_name: string | null;
  member: LiveMember | null;
  drop_in?: LiveDropIn | null;
};

/** An arrival decided on this PC. */
export type Arrival = LiveEvent & {
  gymId: string;
  /** Adds to today's total: granted, not a re-entry, not a passage. */
  counts: boolean;
};

export type LiveList = { today: { total: number }; events: LiveEvent[] };
