export { CheckinResultCard } from './components/checkin-result-card';
export { DeskCardReader } from './components/desk-card-reader';
export { checkin_badge, checkin_code, checkin_face, checkin_manual, checkin_scan, type BadgeSource, type MemberRef } from './entry';
export { play_checkin_tone } from './tones';
export {
  CHECKIN_TONE_CLASS,
  checkin_error_message,
  checkin_result_message,
  type CheckinMessage,
  type CheckinTone,
} from './result-message';
export { card_number_from_reader, normalise_card_number } from './reader/card-number';
export { use_card_reader, use_card_reader_settings, use_keyboard_burst, type BurstOptions, type CardReaderOptions } from './reader/hooks';
export { key_to_char } from './reader/keys';
export { card_reader_settings, type CardReaderFormat, type CardReaderSettings } from './reader/settings';
export {
  badge_numbers_match,
  decide_badge,
  decide_code,
  decide_for_member,
  decide_scan,
  decode_checkin_payload,
  find_member_by_badge,
  gym_local_time,
  pass_signature,
  week_start_of,
} from './engine/engine';
export { checkin_with_fallback } from './engine/fallback';
export { roster_with_pending_members } from './engine/pending';
export { search_members_offline, type OfflineSearchMember } from './engine/search';
export type {
  CheckinDecision,
  CheckinList,
  CheckinMember,
  CheckinMethod,
  CheckinRequest,
  CheckinResult,
  CheckinStatus,
  ReasonCode,
  RosterMembership,
  WarningCode,
} from './engine/types';
