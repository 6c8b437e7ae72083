/** Rows as the gym server's desk copy carries them: plain objects keyed by column. */
export type Row = Record<string, unknown> & { id: string };

/** The tables a queued change may touch in the desk view. */
export type EffectTable = 'members' | 'memberships' | 'payments' | 'checkins' | 'debts' | 'drop_ins';

/** One change to one row of the desk view. */
export type Effect =
  | { table: EffectTable; op: 'put'; row: Row }
  | { table: EffectTable; op: 'remove'; id: string }
  | { table: EffectTable; op: 'patch'; id: string; fields: Record<string, unknown> };

/** A change made offline on the editor device, replayed later with `id` as its idempotency key. */
export type QueuedChange = {
  id: string;
  gymId: string;
  method: 'post' | 'put' | 'delete';
  /** Path under "/api/v1". */
  url: string;
  body: unknown;
  label: string;
  /** ISO time: the desk view's server-corrected time when it was made. */
  at: string;
  seq: number;
  effects: Effect[];
  memberIds: string[];
  /** Set (ms since 1970) once the server accepted it. */
  sentAt?: number;
  /** Attempts that ended without an answer that settles it, and the last such error. */
  attempts?: number;
  lastError?: string | null;
};

/** A check-in decided on this PC, waiting to be sent. */
export type OutboxEntry = {
  id: string;
  gymId: string;
  kind: 'code' | 'face' | 'badge' | 'scan' | 'manual';
  payload: string | null;
  memberId: string | null;
  score?: number | null;
  sectionId?: string | null;
  /** The gate a badge was swiped at ("gate:<gate id>"), or null at the desk reader. */
  door?: string | null;
  at: string;
  instant?: boolean;
  label: string;
};

/** The outcome of a sent check-in or of a change the server refused. */
export type OfflineResult = {
  id: string;
  gymId: string;
  label: string;
  at: string;
  sentAt: string;
  status: 'granted' | 'already_checked_in' | 'denied' | 'failed';
  message: string | null;
  seen: boolean;
  /** Order of results made in the same instant by several windows. */
  seq?: number;
};

/** A visit let in on this PC, counted until the gym's next check-in list covers it. */
export type LocalVisit = {
  id: string;
  gymId: string;
  memberId: string;
  membershipId: string | null;
  at: string;
  consumesSession: boolean;
};

/** The desk copy of one gym's data (sealed in the store under "mirror:<gymId>"). */
export type DeskCopy = {
  gymId: string;
  generated_at: string;
  fetched_at: number;
  full_at: number;
  requested_at: number;
  clock_offset: number;
  gym: Record<string, unknown> & { timezone?: string | null; currency?: string | null; next_member_number?: number | null };
  plans: Row[];
  groups: Row[];
  debts: Row[];
  drop_in_types: Row[];
  members: Record<string, Row>;
  memberships: Record<string, Row>;
  payments: Record<string, Row>;
  checkins: Record<string, Row>;
  drop_ins: Record<string, Row>;
};

/** The desk copy with the queued changes applied and this PC's visits added. */
export type DeskView = {
  gymId: string;
  mirror: DeskCopy;
  members: Record<string, Row>;
  memberships: Record<string, Row>;
  payments: Record<string, Row>;
  checkins: Record<string, Row>;
  debts: Record<string, Row>;
  dropIns: Record<string, Row>;
  membershipsOf: Record<string, Row[]>;
  debtsOf: Record<string, Row[]>;
  checkinsOf: Record<string, Row[]>;
  paymentsOf: Record<string, Row[]>;
  pendingMembers: Set<string>;
  jobs: QueuedChange[];
  /** ms since 1970, server-corrected. */
  now: number;
  /** The gym-local date of `now`, "YYYY-MM-DD". */
  today: string;
};
