import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Component, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { LazyBoundary, lazy_part } from './lazy-boundary';

class Outer extends Component<{ children: ReactNode }, { error: string | null }> {
  state = { error: null as string | null };
  static getDerivedStateFromError(error: Error) {
    return { error: error.message };
  }
  render() {
    return this.state.error ? <p>outer caught {this.state.error}</p> : this.props.children;
  }
}

describe('code loaded on use', () => {
  it('shows the fallback, then the part', async () => {
    const Part = lazy_part(async () => ({ default: () => <p>the part</p> }));
    render(
      <LazyBoundary fallback={<p>loading</p>}>
        <Part />
      </LazyBoundary>,
    );
    expect(screen.getByText('loading')).toBeInTheDocument();
    expect(await screen.findByText('the part')).toBeInTheDocument();
  });

  it('a chunk that does not load shows the error and a retry that loads the page again', async () => {
    const reload = vi.fn();
    vi.stubGlobal('location', { ...window.location, reload });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const Part = lazy_part<() => ReactNode>(() => Promise.reject(new TypeError('Failed to fetch dynamically imported module: /assets/page.js')));
    render(
      <LazyBoundary fallback={<p>loading</p>} heading="h1">
        <Part />
      </LazyBoundary>,
    );
    expect(await screen.findByRole('heading', { level: 1, name: 'Something went wrong. Please try again.' })).toBeInTheDocument();
    expect(screen.getByText('Failed to fetch dynamically imported module: /assets/page.js')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(reload).toHaveBeenCalledOnce();
  });

  it('leaves any other error of the part to the boundary above', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Broken(): ReactNode {
      throw new Error('bad render');
    }
    const Part = lazy_part(async () => ({ default: Broken }));
    render(
      <Outer>
        <LazyBoundary fallback={null}>
          <Part />
        </LazyBoundary>
      </Outer>,
    );
    expect(await screen.findByText('outer caught bad render')).toBeInTheDocument();
  });
});
