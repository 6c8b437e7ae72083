// The labels and addresses of the page's own windows: a module of their own,
// so that a link to a window needs none of the code that opens one.
export const entrance_label = (gym_id: string) => `entrance-${gym_id}`;
export const entrance_address = (gym_id: string) => `/g/${gym_id}/entrance`;
export const live_label = (gym_id: string, n: number) => `live-${gym_id}-${n}`;
export const live_address = (gym_id: string, n: number) => `/g/${gym_id}/screen/${n}`;
