import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { make_query_client } from '@/lib/api/query-client';
import { AdminLayout } from './admin-layout';

const auth = vi.hoisted(() => ({ isSuperAdmin: false }));
vi.mock('@/lib/auth/auth-provider', () => ({ useAuth: () => ({ ...auth, logout: async () => true }) }));

function open_admin(super_admin: boolean) {
  auth.isSuperAdmin = super_admin;
  const router = createMemoryRouter([{ path: '/admin', element: <AdminLayout />, children: [{ path: 'users', element: <p>the users list</p> }] }], {
    initialEntries: ['/admin/users'],
  });
  render(
    <QueryClientProvider client={make_query_client()}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
}

describe('the platform administration frame', () => {
  it('refuses a user who is not a super admin, showing none of its pages', () => {
    open_admin(false);
    expect(screen.getByRole('heading', { level: 1, name: "You don't have access to this page" })).toBeInTheDocument();
    expect(screen.queryByText('the users list')).toBeNull();
    expect(screen.queryByText('Platform admin')).toBeNull();
  });

  it('gives a super admin the way home, the two lists and the page', () => {
    open_admin(true);
    expect(screen.getByText('Platform admin')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Gyms' })).toHaveAttribute('href', '/admin/gyms');
    expect(screen.getByRole('link', { name: 'Users' })).toHaveAttribute('href', '/admin/users');
    expect(screen.getByRole('link', { name: 'Back' })).toHaveAttribute('href', '/');
    expect(screen.getByText('the users list')).toBeInTheDocument();
  });
});
