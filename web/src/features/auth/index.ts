export { default as LoginPage } from './components/login-page';
