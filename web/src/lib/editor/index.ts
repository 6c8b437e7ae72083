export type { EditorRights, EditorStatus } from './types';
export { NOT_CONFIGURED, editor_status, is_editor_device, store_editor_status, unsent_count } from './status';
export { editor_rights, use_editor } from './rights';
