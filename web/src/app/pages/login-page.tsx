import { LoginPage } from '@/features/auth';
import { ServerConnectLine } from '@/features/gym_server';

/** The sign-in page, with the gym server's line under the form. */
export default function LoginRoute() {
  return <LoginPage serverLine={<ServerConnectLine />} />;
}
