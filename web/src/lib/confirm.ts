import { create_store } from './store';

export type ConfirmRequest = {
  message: string;
  confirm_label: string;
  cancel_label?: string;
  danger?: boolean;
  /** Asks for a line of text too: the field's label and longest length. */
  input?: { label: string; max_length?: number };
  /** `text` is what was typed (trimmed) when the question asked for text and was answered yes. */
  answer: (yes: boolean, text?: string) => void;
};

/** The question on screen, shown by the confirm host of the UI kit. */
export const confirm_state = create_store<{ request: ConfirmRequest | null }>({ request: null });

function ask(options: Omit<ConfirmRequest, 'answer'>, done: (yes: boolean, text: string) => void): void {
  confirm_state.get().request?.answer(false);
  const request: ConfirmRequest = {
    ...options,
    answer: (yes, text) => {
      if (confirm_state.get().request === request) confirm_state.set({ request: null });
      done(yes, text ?? '');
    },
  };
  confirm_state.set({ request });
}

/** Asks the user a yes-or-no question; a question still open is answered no. */
export function ask_confirm(options: Omit<ConfirmRequest, 'answer' | 'input'>): Promise<boolean> {
  return new Promise((resolve) => ask(options, (yes) => resolve(yes)));
}

export type TextQuestion = Omit<ConfirmRequest, 'answer' | 'input' | 'message'> & {
  /** The field's label. */
  label: string;
  /** A sentence over the field; none by default. */
  message?: string;
  max_length?: number;
};

/**
 * Asks for one line of text in the confirm host: the text typed, trimmed
 * (possibly empty), once confirmed; null when the question was dismissed or
 * replaced by another one.
 */
export function ask_text({ label, max_length, message = '', ...options }: TextQuestion): Promise<string | null> {
  return new Promise((resolve) => ask({ ...options, message, input: { label, max_length } }, (yes, text) => resolve(yes ? text : null)));
}
