import { useSyncExternalStore } from 'react';

export type Patch<T> = Partial<T> | ((current: T) => Partial<T>);

/**
 * A small observable value. `set` merges the patch shallowly into the current
 * object and then calls every subscriber synchronously, in subscription order.
 * `use(selector)` re-renders a component when the selected part changes; the
 * selector must return a stable part of the value (a field, not a new object).
 */
export type Store<T extends object> = {
  get(): T;
  set(patch: Patch<T>): void;
  subscribe(listener: (value: T) => void): () => void;
  use<S = T>(selector?: (value: T) => S): S;
};

export function create_store<T extends object>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<(value: T) => void>();

  const store: Store<T> = {
    get: () => value,
    set(patch) {
      const part = typeof patch === 'function' ? patch(value) : patch;
      value = { ...value, ...part };
      for (const listener of [...listeners]) listener(value);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    use<S>(selector?: (value: T) => S): S {
      const pick = selector ?? ((v: T) => v as unknown as S);
      return useSyncExternalStore(store.subscribe, () => pick(value));
    },
  };
  return store;
}
