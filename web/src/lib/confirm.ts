import { create_store } from './store';

export type ConfirmRequest = {
  message: string;
  confirm_label: string;
  cancel_label?: string;
  danger?: boolean;
  answer: (yes: boolean) => void;
};

/** The question on screen, shown by the confirm host of the UI kit. */
export const confirm_state = create_store<{ request: ConfirmRequest | null }>({ request: null });

/** Asks the user a yes-or-no question; a question still open is answered no. */
export function ask_confirm(options: Omit<ConfirmRequest, 'answer'>): Promise<boolean> {
  confirm_state.get().request?.answer(false);
  return new Promise((resolve) => {
    const request: ConfirmRequest = {
      ...options,
      answer: (yes) => {
        if (confirm_state.get().request === request) confirm_state.set({ request: null });
        resolve(yes);
      },
    };
    confirm_state.set({ request });
  });
}
