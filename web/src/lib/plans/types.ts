/** A membership plan the gym sells. */
export type Plan = {
  id: string;
  name: string;
  price: number;
  duration_days: number;
  /** null: unlimited visits. */
  sessions_limit: number | null;
  description: string | null;
  features: string[];
  is_featured: boolean;
  /** Visible in the app and offered at the desk. */
  is_active: boolean;
  /** null: every section. */
  section_ids: string[] | null;
  sections: { name: string }[] | null;
  sport: string | null;
};

/** A part of the gym behind its own doors. */
export type Section = {
  id: string;
  name: string;
  counts_at_door: boolean;
  devices_count: number;
  sport: string | null;
};

/** One weekly class: `day` 0 = Sunday … 6 = Saturday; times as "HH:MM". */
export type ClassTime = { day: number; start: string; end: string };

/** A training group with its weekly class times. */
export type Group = {
  id: string;
  name: string;
  description: string | null;
  /** null: no limit. */
  capacity: number | null;
  members_count: number;
  coach_id: number | string | null;
  coach_name: string | null;
  /** The coach's account, when the group has one the server still knows. */
  coach?: { id: number | string; name: string } | null;
  color: string | null;
  sport: string | null;
  is_active: boolean;
  schedule: ClassTime[];
};
