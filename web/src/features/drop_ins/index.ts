export { NewDropInButton, type NewDropInButtonProps } from './components/new-drop-in-button';
export { NewDropInDialog, type NewDropInDialogProps } from './components/new-drop-in-dialog';
export { cancel_drop_in, drop_in_types_query, drop_ins_query, refresh_drop_in_queries, type DropIn, type DropInDay, type DropInType } from './api';
