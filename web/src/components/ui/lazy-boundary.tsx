import { Component, lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import { LoadError } from './status';

/** The code of a part of the page could not be loaded (a missing or damaged chunk). */
export class CodeLoadError extends Error {
  constructor(readonly cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause));
    this.name = 'CodeLoadError';
  }
}

/** A component whose code loads on first render; a failed load is a `CodeLoadError`. */
// Typed as React's own `lazy`, so that the component keeps its props.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function lazy_part<T extends ComponentType<any>>(load: () => Promise<{ default: T }>) {
  return lazy<T>(() =>
    load().catch((cause: unknown) => {
      throw new CodeLoadError(cause);
    }),
  );
}

type Props = { children: ReactNode; fallback: ReactNode; heading?: 'h1' | 'h2' };

/**
 * Around parts made by `lazy_part`: the fallback while their code loads, and
 * the error state when it does not, with the reason and a retry, instead of
 * an empty page. A chunk that failed stays failed for the page's life, so
 * the retry loads the page again. Any other error goes on to the boundary
 * above, as it would without this one.
 */
export class LazyBoundary extends Component<Props, { error: unknown }> {
  state = { error: null as unknown };

  static getDerivedStateFromError(error: unknown) {
    return { error };
  }

  render() {
    const { error } = this.state;
    if (error && !(error instanceof CodeLoadError)) throw error;
    if (error) return <LoadError heading={this.props.heading} error={error} onRetry={() => window.location.reload()} />;
    return <Suspense fallback={this.props.fallback}>{this.props.children}</Suspense>;
  }
}
