import { MonitorUp } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuTrigger } from '@/components/ui';
import { is_desktop, shell_invoke } from '@/lib/desktop/shell';
import { list_displays, open_live_screen, type Display } from '@/lib/desktop/windows';

/** Opens one more live screen: in a new window, or full screen on a chosen display when the PC has several. */
export function OpenScreenButton({ gymId }: { gymId: string }) {
  const { t } = useTranslation();
  const [displays, set_displays] = useState<Display[]>([]);
  const [current, set_current] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    list_displays()
      .then((list) => !gone && set_displays(list))
      .catch(() => undefined);
    if (is_desktop) {
      shell_invoke<{ name: string | null } | null>('plugin:window|current_monitor')
        .then((monitor) => !gone && set_current(monitor?.name ?? null))
        .catch(() => undefined);
    }
    return () => {
      gone = true;
    };
  }, []);
  const title_of = (n: number) => `Tarvo · ${t('live.screenName', { n })}`;
  const open = (display: string | null) => void open_live_screen(gymId, title_of, display).catch(() => undefined);

  if (displays.length < 2) {
    return (
      <Button variant="outline" size="sm" onClick={() => open(null)}>
        <MonitorUp className="size-4" aria-hidden />
        {t('live.openScreen')}
      </Button>
    );
  }
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" size="sm">
          <MonitorUp className="size-4" aria-hidden />
          {t('live.openScreen')}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        <DropdownMenuLabel>{t('live.openScreenLabel')}</DropdownMenuLabel>
        {displays.map((display, k) => (
          <DropdownMenuItem key={display.name} onSelect={() => open(display.name)}>
            {t('live.onDisplay', { n: k + 1, size: `${display.width}×${display.height}` })}
            {display.name === current && ` (${t('live.thisDisplay')})`}
          </DropdownMenuItem>
        ))}
        <DropdownMenuItem onSelect={() => open(null)}>{t('live.newWindow')}</DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
