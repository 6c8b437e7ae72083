import { create_store } from './store';

/** Whether the gym server answered the last request; fed by the API client. */
export const online_state = create_store({ online: true });

export function mark_online(): void {
  if (!online_state.get().online) online_state.set({ online: true });
}

export function mark_offline(): void {
  if (online_state.get().online) online_state.set({ online: false });
}
