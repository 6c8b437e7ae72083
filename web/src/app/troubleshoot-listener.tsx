import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { is_desktop, shell_listen } from '@/lib/desktop/shell';

/** In the shell, the tray menu and the problem alerts open the troubleshoot page. */
export function TroubleshootListener() {
  const navigate = useNavigate();
  useEffect(() => {
    if (!is_desktop) return;
    const open = () => navigate('/troubleshoot');
    window.addEventListener('tarvo-open-troubleshoot', open);
    let stop: (() => void) | null = null;
    let gone = false;
    void shell_listen('open-troubleshoot', open).then((unlisten) => {
      if (gone) unlisten();
      else stop = unlisten;
    });
    return () => {
      gone = true;
      window.removeEventListener('tarvo-open-troubleshoot', open);
      stop?.();
    };
  }, [navigate]);
  return null;
}
