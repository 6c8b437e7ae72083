import { describe, expect, it } from 'vitest';
import { badge_request, clean_card, find_columns, import_rows, index_members, match_name, NEW_MEMBER, skipped_names, type ImportMember } from './import-rows';

const MEMBERS: ImportMember[] = [
  { id: 'm1', full_name: 'Amine Saadi', member_number: 1, badge_number: null },
  { id: 'm2', full_name: 'Abdel Kader Benali', member_number: 2, badge_number: '777' },
  { id: 'm3', full_name: 'Sara Khelifi', member_number: 3 },
  { id: 'm4', full_name: 'Sara Khelifi', member_number: 4 },
  { id: 'm5', full_name: 'Yacine Bélaïd Hamdi', member_number: 5 },
];

describe('find_columns', () => {
  it('takes the first row holding a card column and a name column, skipping count columns', () => {
    const rows = [
      ['ZKAccess export', '2026-12-01'],
      ['Nombre de cartes', 'Type de carte', 'N° de carte', 'Prénom', 'Nom'],
    ];
    expect(find_columns(rows)).toEqual({ header: 1, card: 2, first: 3, last: 4, full: -1 });
    expect(find_columns([['Card count', 'Name']])).toBeNull();
    expect(find_columns([['Personnel Name', 'Card No.']])).toEqual({ header: 0, card: 1, first: -1, last: -1, full: 0 });
  });
});

describe('clean_card', () => {
  it.each([
    ['00012345.0', '12345'],
    [' 12 345 ', '12345'],
    ['12345.', '12345'],
    ['0000', null],
    ['12a', null],
    ['12.5', null],
    ['', null],
  ])('%j → %j', (value, card) => {
    expect(clean_card(value)).toBe(card);
  });
});

describe('match_name', () => {
  const index = index_members(MEMBERS);
  it.each([
    ['Saadi Amine', 'exact', 'm1'],
    ['SAADI  amine', 'exact', 'm1'],
    ['Abdelkader Benali', 'exact', 'm2'],
    ['Benali Abdelkader', 'exact', 'm2'],
    ['Sara Khelifi', 'ambiguous', ''],
    ['Yacine Belaid', 'close', 'm5'],
    ['Amine Saadi Karim', 'close', 'm1'],
    ['Karim Saadi', 'none', ''],
    ['', 'none', ''],
  ])('%j is %s', (name, match, memberId) => {
    expect(match_name(name, index)).toEqual({ match, memberId });
  });
});

describe('import_rows', () => {
  it('keeps the first row of a card, builds the name from first and last names and skips non-numeric cards', () => {
    const rows = [
      ['Card No', 'First Name', 'Last Name'],
      ['0042.0', 'Amine', 'Saadi'],
      ['42', 'Other', 'Person'],
      ['n/a', 'Sara', 'Khelifi'],
      ['43', '', ''],
    ];
    expect(import_rows(rows, find_columns(rows)!, MEMBERS)).toEqual([
      { card: '42', name: 'Amine Saadi', memberId: 'm1', match: 'exact' },
      { card: '43', name: '', memberId: '', match: 'none' },
    ]);
  });
});

describe('badge_request', () => {
  it('sends one card per member, not a card the member already holds, and creates the new members', () => {
    const request = badge_request(
      [
        { card: '101', name: 'Amine Saadi', memberId: 'm1', match: 'exact' },
        { card: '102', name: 'Amine S.', memberId: 'm1', match: 'close' },
        { card: '777', name: 'Abdel Kader Benali', memberId: 'm2', match: 'exact' },
        { card: '300', name: '', memberId: '', match: 'none' },
        { card: '301', name: 'Lina Haddad', memberId: NEW_MEMBER, match: 'none' },
        { card: '302', name: '', memberId: NEW_MEMBER, match: 'none' },
      ],
      MEMBERS,
      (card) => `Card ${card}`,
    );
    expect(request).toEqual({
      badges: [{ member_id: 'm1', badge_number: '101' }],
      new_members: [
        { full_name: 'Lina Haddad', badge_number: '301' },
        { full_name: 'Card 302', badge_number: '302' },
      ],
    });
  });

  it('names skipped cards from the member list, else the answer, else "?"', () => {
    expect(
      skipped_names(
        [
          { member_id: 'm3', full_name: 'x', badge_number: '1' },
          { member_id: null, full_name: 'Lina Haddad', badge_number: '2' },
          { member_id: null, full_name: null, badge_number: '3' },
        ],
        MEMBERS,
      ),
    ).toBe('Sara Khelifi (1), Lina Haddad (2), ? (3)');
  });
});
