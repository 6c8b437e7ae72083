import { lazy, Suspense, type ComponentProps } from 'react';

// The card (with its QR code library) and the dialog are loaded when first
// shown, so that the first screen of every window does not carry them.
const LazyGymServerCard = lazy(() => import('./gym-server-card').then((m) => ({ default: m.GymServerCard })));
const LazyServerConnectDialog = lazy(() => import('./server-connect-dialog').then((m) => ({ default: m.ServerConnectDialog })));

export function GymServerCard() {
  return (
    <Suspense fallback={null}>
      <LazyGymServerCard />
    </Suspense>
  );
}

export function ServerConnectDialog(props: ComponentProps<typeof LazyServerConnectDialog>) {
  return (
    <Suspense fallback={null}>
      <LazyServerConnectDialog {...props} />
    </Suspense>
  );
}
