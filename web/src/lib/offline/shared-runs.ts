/**
 * One run per key at a time (a gym's refresh, a gym's load): a call while the
 * key's run is going gets that same run; the first call after it has ended
 * starts a new one.
 */
export class SharedRuns<T> {
  private readonly runs = new Map<string, Promise<T>>();

  run(key: string, start: () => Promise<T>): Promise<T> {
    const going = this.runs.get(key);
    if (going) return going;
    const started = start().finally(() => this.runs.delete(key));
    this.runs.set(key, started);
    return started;
  }

  /** Forgets the runs going (a wipe): the next call starts anew. */
  clear(): void {
    this.runs.clear();
  }
}
