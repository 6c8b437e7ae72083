export { hosted_domain, is_private_http_host, join_link, normalise_server_address } from './address';
export { GymServerCard, ServerConnectDialog } from './components/lazy';
export { ServerConnectLine } from './components/server-connect-line';
