import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { describe, expect, it, vi } from 'vitest';
import type { Product } from '@/lib/shop/types';
import { scanner_types } from '@/testing/card-swipe';
import { api_url, server } from '@/testing/server';
import { AdjustStockDialog } from './components/adjust-stock-dialog';
import { ProductDialog } from './components/product-dialog';
import { GYM, product, render_in_gym } from './test-kit';

/**
 * Fills a field as a person would. userEvent's instant typing looks like a
 * barcode scanner to the burst reader, so texts are pasted instead.
 */
async function fill(label: string, text: string) {
  const field = screen.getByLabelText(label);
  await userEvent.clear(field);
  await userEvent.click(field);
  await userEvent.paste(text);
}

describe('product dialog', () => {
  it('shows the server refusal of the first quick weight under the quick weights', async () => {
    let sent: FormData | null = null;
    server.use(
      http.post(api_url(`/gyms/${GYM}/shop/products`), async ({ request }) => {
        sent = await request.formData();
        return HttpResponse.json(
          { message: 'The given data was invalid.', errors: { 'weight_presets.0': ['Each quick weight must be at most 100000 g.'] } },
          { status: 422 },
        );
      }),
    );
    const failure = vi.spyOn(toast, 'error');
    const onClose = vi.fn();
    render_in_gym(<ProductDialog open onClose={onClose} initialCode="6130001" />);

    const save = screen.getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled();
    await fill('Name', 'Mixed nuts');
    await userEvent.selectOptions(screen.getByLabelText('Sold by'), 'kg');
    await fill('Price per kg', '3000');
    await fill('Quick weights (g)', '500;250');
    await fill('Starting stock (kg)', '2,5');
    await userEvent.click(save);

    expect(await screen.findByText('Each quick weight must be at most 100000 g.')).toBeInTheDocument();
    expect(screen.getByLabelText('Quick weights (g)')).toHaveAttribute('aria-invalid', 'true');
    expect(failure).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(sent!.get('sku')).toBe('6130001');
    expect(sent!.get('stock')).toBe('2500');
    expect(sent!.getAll('weight_presets[0]')).toEqual(['250']);
    expect(sent!.getAll('weight_presets[1]')).toEqual(['500']);
  });

  it('keeps Save off after a unit change until the stock is counted again, then updates the product', async () => {
    const bars = product({ id: 'p7', name: 'Protein bar', stock: 12, low_stock_at: 3, image: 'https://hub.tarvo.app/img/bar.jpg' });
    let sent: FormData | null = null;
    server.use(
      http.post(api_url(`/gyms/${GYM}/shop/products/p7/update`), async ({ request }) => {
        sent = await request.formData();
        return HttpResponse.json({ data: { ...bars, unit: 'kg', stock: 800 } });
      }),
    );
    const onClose = vi.fn();
    render_in_gym(<ProductDialog open product={bars} onClose={onClose} />);

    // a barcode scanned while the name field has the focus becomes the code; the name stays
    await fill('Name', 'Protein bar');
    scanner_types('6130009');
    expect(screen.getByLabelText('Barcode / code')).toHaveValue('6130009');
    expect(screen.getByLabelText('Name')).toHaveValue('Protein bar');

    await userEvent.selectOptions(screen.getByLabelText('Sold by'), 'kg');
    const stock = screen.getByLabelText('Stock now (kg)');
    expect(stock).toHaveValue('');
    expect(stock).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByText('Sold by another unit now: enter the stock again.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();

    await fill('Stock now (kg)', '0,8');
    await userEvent.click(screen.getByRole('button', { name: 'Remove photo' }));
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));

    await waitFor(() => expect(onClose).toHaveBeenCalledWith(expect.objectContaining({ id: 'p7', stock: 800 })));
    expect(sent!.get('unit')).toBe('kg');
    expect(sent!.get('sku')).toBe('6130009');
    expect(sent!.get('stock')).toBe('800');
    expect(sent!.get('low_stock_at')).toBe('');
    expect(sent!.get('remove_image')).toBe('1');
  });
});

describe('product deletion', () => {
  it('asks first, then deletes and closes without a product', async () => {
    const deleted = vi.fn();
    server.use(
      http.delete(api_url(`/gyms/${GYM}/shop/products/p9`), () => {
        deleted();
        return new HttpResponse(null, { status: 204 });
      }),
    );
    const onClose = vi.fn();
    render_in_gym(<ProductDialog open product={product({ id: 'p9', name: 'Shaker' })} onClose={onClose} />);

    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const question = await screen.findByRole('dialog', { name: 'Delete' });
    expect(within(question).getByText('Delete "Shaker"? Past sales are kept.')).toBeInTheDocument();
    await userEvent.click(within(question).getByRole('button', { name: 'Delete' }));

    await waitFor(() => expect(onClose).toHaveBeenCalledWith(null));
    expect(deleted).toHaveBeenCalledTimes(1);
  });
});

describe('stock adjustment', () => {
  function cache_with(client: { setQueryData: (key: unknown[], data: Product[]) => void }, list: Product[]) {
    client.setQueryData(['shop-products', GYM], list);
  }

  it('refuses to remove more than the stock, and sends the removal as a negative change', async () => {
    const bars = product({ id: 'p3', name: 'Protein bar', stock: 5 });
    let body: unknown = null;
    server.use(
      http.post(api_url(`/gyms/${GYM}/shop/products/p3/stock`), async ({ request }) => {
        body = await request.json();
        return HttpResponse.json({ data: { ...bars, stock: 2 } });
      }),
    );
    const onClose = vi.fn();
    const { client } = render_in_gym(<AdjustStockDialog product={bars} onClose={onClose} />);
    cache_with(client, [product({ id: 'other' }), bars]);

    expect(screen.getByText('Protein bar')).toBeInTheDocument();
    expect(screen.getByText(/5 in stock/)).toBeInTheDocument();
    const quantity = screen.getByLabelText('How many');
    await userEvent.type(quantity, '6');
    expect(screen.getByText('Not that much on the shelf: 5 left.')).toBeInTheDocument();
    expect(screen.queryByText(/Stock after/)).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();

    await userEvent.clear(quantity);
    await userEvent.type(quantity, '3');
    expect(screen.getByText('Stock after: 2')).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText('Why'), 'expired');
    await userEvent.type(screen.getByLabelText('Note (optional)'), 'Past date');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(body).toEqual({ change: -3, reason: 'expired', note: 'Past date' });
    expect(client.getQueryData<Product[]>(['shop-products', GYM])?.map((p) => p.stock)).toEqual([null, 2]);
  });

  it('adds stock as a delivery by default after switching direction', async () => {
    const nuts = product({ id: 'p4', name: 'Mixed nuts', unit: 'kg', stock: 1500 });
    let body: unknown = null;
    server.use(
      http.post(api_url(`/gyms/${GYM}/shop/products/p4/stock`), async ({ request }) => {
        body = await request.json();
        return HttpResponse.json({ message: 'Stock is being counted.' }, { status: 409 });
      }),
    );
    const failure = vi.spyOn(toast, 'error');
    const onClose = vi.fn();
    render_in_gym(<AdjustStockDialog product={nuts} onClose={onClose} />);

    await userEvent.click(screen.getByRole('tab', { name: 'Add stock' }));
    expect(
      within(screen.getByLabelText('Why'))
        .getAllByRole('option')
        .map((o) => o.getAttribute('value')),
    ).toEqual(['purchase', 'correction']);
    await userEvent.type(screen.getByLabelText('How much (kg)'), '0,5');
    expect(screen.getByText('Stock after: 2 kg')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));

    await waitFor(() => expect(failure).toHaveBeenCalled());
    expect(body).toEqual({ change: 500, reason: 'purchase', note: null });
    expect(onClose).not.toHaveBeenCalled();
  });
});
