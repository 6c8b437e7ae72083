export { decide_checkin } from './entry';
export {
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
export { checkin_with_fallback, read_checkin_list } from './engine/fallback';
export { roster_with_pending_members } from '@/lib/checkin/pending';
export { search_members_offline, type OfflineSearchMember } from '@/lib/checkin/search';
export { decide_for_pin, keep_terminal_visit } from './engine/terminal';
