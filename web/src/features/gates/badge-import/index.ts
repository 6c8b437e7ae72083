export { read_table_file, TableReadError, MAX_ENTRY_BYTES, MAX_ROWS, MAX_TOTAL_BYTES, type ReadErrorKey } from './read-table';
export {
  badge_request,
  clean_card,
  find_columns,
  import_rows,
  match_name,
  index_members,
  NEW_MEMBER,
  normalise,
  skipped_names,
  type BadgeAnswer,
  type BadgeRequest,
  type Columns,
  type ImportMember,
  type ImportRow,
  type MatchKind,
} from './import-rows';
