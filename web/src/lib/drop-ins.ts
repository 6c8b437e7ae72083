// A single session sold at the desk, as the attendance and drop-in pages show it.

/** One single session sold to a visitor; `canceled_at` stays null while it counts. */
export type DropIn = {
  id: string;
  occurred_at: string;
  /** null: a guest who gave no name. */
  name: string | null;
  type_name: string;
  phone: string | null;
  photo: string | null;
  amount: number;
  recorded_by: { name: string } | null;
  canceled_at: string | null;
  canceled_by: { name: string } | null;
};
