import './styles.css';
import { boot_app } from './app/boot';

void boot_app(document.getElementById('root')!);
