export {
  adapter_is_up,
  adapter_of_address,
  adapters_on_subnet,
  diag_commands,
  hardware_adapters,
  is_ipv4,
  is_link_local,
  keep_address_fix,
  open_settings,
  pc_connections,
  proposed_address,
  same_subnet,
  type Adapter,
  type Fix,
  type InternetCheck,
  type PcConnection,
  type ReachResult,
  type SystemCheck,
  type SystemSnapshot,
} from '@/lib/diag';
export { toast_action_error } from '@/components/diag';
export type { CheckAction, CheckLevel, CheckResult } from './types';
