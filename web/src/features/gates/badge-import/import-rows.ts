/**
 * From the rows of a panel export to the cards to save: finds the card and
 * name columns, cleans the card numbers and matches each name to the gym's
 * members (the same words in any order, or the words written together, is a
 * sure match; sharing most words is a close one for the desk to check).
 */

export type MatchKind = 'exact' | 'close' | 'ambiguous' | 'none';

/** `memberId` "" leaves the card out; NEW_MEMBER creates a member for it. */
export type ImportRow = { card: string; name: string; memberId: string; match: MatchKind };

export const NEW_MEMBER = '__new__';

export type ImportMember = { id: string; full_name: string; member_number: number | null; badge_number?: string | null };

/** Decomposed, marks removed, lower case, every run of other characters than letters and digits one space. */
export function normalise(text: string): string {
  return text
    .normalize('NFD')
    .replace(/\p{M}+/gu, '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

const words_of = (text: string) => normalise(text).split(' ').filter(Boolean);
const has_word = (cell: string, term: string) => ` ${cell} `.includes(` ${term} `);

const CARD_TERMS = ['numero de carte', 'card no', 'card number', 'cardno', 'carte', 'card', 'badge'];
const NOT_CARD_TERMS = ['type', 'qte', 'quantite', 'count'];
const FIRST_NAME = ['prenom', 'first name', 'firstname', 'given name'];
const LAST_NAME = ['last name', 'lastname', 'nom de famille', 'nom', 'surname', 'family name'];
const FULL_NAME = ['name', 'nom complet', 'full name', 'nom et prenom', 'personnel name'];
const HEADER_ROWS = 15;

export type Columns = { header: number; card: number; first: number; last: number; full: number };

/** The header row and its columns (-1 = none), or null when no row has a card column and a name column. */
export function find_columns(rows: readonly (readonly string[])[]): Columns | null {
  for (let r = 0; r < Math.min(HEADER_ROWS, rows.length); r++) {
    const cells = rows[r].map(normalise);
    const card = cells.findIndex((c) => CARD_TERMS.some((t) => has_word(c, t)) && !NOT_CARD_TERMS.some((t) => has_word(c, t)));
    const first = cells.findIndex((c) => FIRST_NAME.includes(c));
    const last = cells.findIndex((c) => LAST_NAME.includes(c));
    const full = cells.findIndex((c) => FULL_NAME.includes(c));
    if (card >= 0 && (first >= 0 || last >= 0 || full >= 0)) return { header: r, card, first, last, full };
  }
  return null;
}

/** The card as decimal text without leading zeros ("00012345.0" → "12345"); null when it is not a number. */
export function clean_card(value: string | undefined): string | null {
  const digits = (value ?? '').replace(/\s+/g, '').replace(/\.0*$/, '');
  if (!/^\d+$/.test(digits)) return null;
  const card = digits.replace(/^0+/, '');
  return card === '' ? null : card;
}

function permutations(words: readonly string[]): string[][] {
  if (words.length <= 1) return [[...words]];
  const out: string[][] = [];
  words.forEach((word, i) => {
    for (const rest of permutations([...words.slice(0, i), ...words.slice(i + 1)])) out.push([word, ...rest]);
  });
  return out;
}

type Indexed = { member: ImportMember; words: string[]; sorted: string; joined: string };

export type MemberIndex = Indexed[];

export function index_members(members: readonly ImportMember[]): MemberIndex {
  return members.map((member) => {
    const words = words_of(member.full_name);
    return { member, words, sorted: [...words].sort().join(' '), joined: words.join('') };
  });
}

/** The members a name from the file stands for, and how sure the match is. */
export function match_name(name: string, index: MemberIndex): { match: MatchKind; memberId: string } {
  const words = words_of(name);
  const result = (found: Indexed[], single: MatchKind) =>
    found.length === 1 ? { match: single, memberId: found[0].member.id } : { match: found.length > 1 ? ('ambiguous' as const) : ('none' as const), memberId: '' };
  if (words.length === 0) return { match: 'none', memberId: '' };

  const sorted = [...words].sort().join(' ');
  let found = index.filter((m) => m.sorted === sorted);
  if (found.length === 0) {
    const orders = new Set((words.length >= 2 && words.length <= 5 ? permutations(words) : [words]).map((o) => o.join('')));
    found = index.filter((m) => orders.has(m.joined));
  }
  if (found.length > 0) return result(found, 'exact');

  const name_set = new Set(words);
  const close = index.filter((m) => {
    const member_set = new Set(m.words);
    let shared = 0;
    for (const word of member_set) if (name_set.has(word)) shared++;
    return shared >= 2 && (shared === member_set.size || shared === name_set.size);
  });
  return result(close, 'close');
}

/** One row per card (the first wins), matched to the members. */
export function import_rows(rows: readonly (readonly string[])[], columns: Columns, members: readonly ImportMember[]): ImportRow[] {
  const index = index_members(members);
  const seen = new Set<string>();
  const out: ImportRow[] = [];
  for (const cells of rows.slice(columns.header + 1)) {
    const card = clean_card(cells[columns.card]);
    if (card === null || seen.has(card)) continue;
    seen.add(card);
    const cell = (at: number) => (at >= 0 ? (cells[at] ?? '') : '');
    const full = cell(columns.full).trim();
    const name = (full || `${cell(columns.first)} ${cell(columns.last)}`).replace(/\s+/g, ' ').trim();
    out.push({ card, name, ...match_name(name, index) });
  }
  return out;
}

export type BadgeRequest = {
  badges: { member_id: string; badge_number: string }[];
  new_members: { full_name: string; badge_number: string }[];
};

/**
 * What to send: one card per chosen member (the first row wins), leaving out
 * a member who already holds that card, and the new members to create.
 */
export function badge_request(rows: readonly ImportRow[], members: readonly ImportMember[], card_label: (card: string) => string): BadgeRequest {
  const held = new Map(members.map((m) => [m.id, m.badge_number ?? null]));
  const chosen = new Set<string>();
  const badges: BadgeRequest['badges'] = [];
  const new_members: BadgeRequest['new_members'] = [];
  for (const row of rows) {
    if (row.memberId === NEW_MEMBER) {
      new_members.push({ full_name: row.name || card_label(row.card), badge_number: row.card });
      continue;
    }
    if (row.memberId === '' || chosen.has(row.memberId)) continue;
    chosen.add(row.memberId);
    const current = held.get(row.memberId);
    if (current !== null && current !== undefined && clean_card(String(current)) === row.card) continue;
    badges.push({ member_id: row.memberId, badge_number: row.card });
  }
  return { badges, new_members };
}

export type BadgeAnswer = { saved: number; created: number; skipped: { member_id: string | number | null; full_name?: string | null; badge_number: string }[] };

/** The skipped cards as "name (card)", the name taken from the member list, else the answer, else "?". */
export function skipped_names(skipped: BadgeAnswer['skipped'], members: readonly ImportMember[]): string {
  const names = new Map(members.map((m) => [m.id, m.full_name]));
  return skipped
    .map((s) => `${(s.member_id !== null && s.member_id !== undefined ? names.get(String(s.member_id)) : undefined) || s.full_name || '?'} (${s.badge_number})`)
    .join(', ');
}
