export { editor_api } from './api';
export { editor_loop, release_editor } from './loop';
export { EditorCard } from './components/editor-card';
export { EditorBar } from './components/editor-bar';
