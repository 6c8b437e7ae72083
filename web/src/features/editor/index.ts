export type { EditorRights, EditorStatus } from './types';
export { editor_api } from './api';
export { NOT_CONFIGURED, editor_status, is_editor_device, unsent_count } from './status';
export { editor_rights, use_editor } from './rights';
export { editor_loop, release_editor } from './loop';
export { EditorCard } from './components/editor-card';
export { EditorBar } from './components/editor-bar';
