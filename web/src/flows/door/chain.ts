/**
 * Runs the handlers of one kind of event one after another, in arrival
 * order; a failing handler does not stop the next. `idle` settles once every
 * handler queued so far has run.
 */
export type Chain = ((work: () => Promise<unknown> | unknown) => Promise<void>) & { idle(): Promise<void> };

export function make_chain(): Chain {
  let tail: Promise<void> = Promise.resolve();
  const chain = ((work: () => Promise<unknown> | unknown) => {
    tail = tail.then(work).then(
      () => undefined,
      () => undefined,
    );
    return tail;
  }) as Chain;
  chain.idle = () => tail;
  return chain;
}

/** The time a device gave its event (ms), else when the page received it. */
export function event_time(at: unknown, received: number): number {
  const ms = Number(at);
  return at !== null && at !== undefined && at !== '' && Number.isFinite(ms) ? ms : received;
}
