export { toast_action_error } from './action-error-toast';
