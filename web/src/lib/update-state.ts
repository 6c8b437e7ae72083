import { create_store } from './store';

/** `required`: the server refused this program version (426). `installing`: an update runs. */
export const update_state = create_store({ required: false, installing: false });
