import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Shares } from '@/components/finances/shares';
import { source_rows } from './shares';
import { summary } from './test-kit';

const bar_of = (label: string) => screen.getByRole('meter', { name: label });
const width_of = (label: string) => (bar_of(label).firstElementChild as HTMLElement).style.width;

describe('the shares', () => {
  it('fills each bar to its part of the total', () => {
    render(
      <Shares
        rows={[
          { key: 'cash', label: 'Cash', amount: 7_500, count: 3 },
          { key: 'ccp', label: 'CCP', amount: 2_500, count: 1 },
        ]}
        total={10_000}
      />,
    );
    expect(width_of('Cash')).toBe('75%');
    expect(width_of('CCP')).toBe('25%');
    expect(bar_of('Cash').parentElement).toHaveTextContent('7,500 DA');
  });

  it('draws empty bars against a total of 0', () => {
    render(<Shares rows={[{ key: 'cash', label: 'Cash', amount: 500, count: 1 }]} total={0} />);
    expect(width_of('Cash')).toBe('0%');
    expect(bar_of('Cash')).toHaveAttribute('aria-valuenow', '0');
  });

  it('says so without rows', () => {
    render(<Shares rows={[]} total={100} />);
    expect(screen.getByText('Nothing in this period')).toBeInTheDocument();
  });

  it('leaves the sources without payments out', () => {
    const rows = source_rows(summary(), (source) => source);
    expect(rows.map((row) => row.key)).toEqual(['membership', 'debt']);
  });
});
