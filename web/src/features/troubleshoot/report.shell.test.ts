import { beforeEach, describe, expect, it, vi } from 'vitest';
import { gate_list, type Gate } from '@/lib/gates';
import '@/lib/i18n';
import { mask_url, report_text, save_report } from './report';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const gate = (id: string, driver: Gate['driver']): Gate => ({ id, name: `Gate ${id}`, driver, pulseMs: 1000, desk: true, fingerprint: 'none' });

beforeEach(() => {
  shell.calls.length = 0;
});

describe('the support report', () => {
  it.each([
    ['http://admin:s3cret@10.0.0.9/in?card={card}', 'http://***@10.0.0.9/in?card={card}'],
    ['https://club.example/api?card={card}&apikey=K1&door=2', 'https://club.example/api?card={card}&apikey=***&door=2'],
    ['/open?Token=T9&pwd=1&relay=1', '/open?Token=***&pwd=***&relay=1'],
    ['http://10.0.0.9/open?secret_word=x', 'http://10.0.0.9/open?secret_word=***'],
    ['http://10.0.0.9/relay/1', 'http://10.0.0.9/relay/1'],
  ])('masks %s as %s', (url, masked) => {
    expect(mask_url(url)).toBe(masked);
  });

  it('hides every gate password and C3 comm key, masks the forward addresses and keeps the other settings', () => {
    gate_list.set('4', [
      gate('c3', { kind: 'c3', host: '192.168.1.201', port: 4370, password: 'comm-7731', door: 2 }),
      gate('zk', { kind: 'zkteco', host: '192.168.1.202', port: 4370, password: 918273 }),
      gate('box', {
        kind: 'web_box',
        host: '192.168.1.90',
        port: 80,
        openPath: '/relay?pass=open-99',
        forwardIn: 'http://desk:hunter2@10.0.0.5/in?card={card}&key=Z42',
      }),
    ]);
    const text = report_text({ groups: [], snapshot: null });
    for (const secret of ['comm-7731', '918273', 'open-99', 'hunter2', 'Z42']) expect(text).not.toContain(secret);
    const gates = JSON.parse(
      text
        .split('\r\n')
        .find((line) => line.startsWith('Gates: '))!
        .slice('Gates: '.length),
    ) as Record<string, Gate[]>;
    expect(gates['4'].map((g) => g.driver)).toEqual([
      { kind: 'c3', host: '192.168.1.201', port: 4370, password: '***', door: 2 },
      { kind: 'zkteco', host: '192.168.1.202', port: 4370, password: '***' },
      { kind: 'web_box', host: '192.168.1.90', port: 80, openPath: '/relay?pass=***', forwardIn: 'http://***@10.0.0.5/in?card={card}&key=***' },
    ]);
  });

  it('lists each group with results, its steps and details, in CR LF lines', () => {
    const text = report_text({
      snapshot: { adapters: [], disk: { free: 1, drive: 'C:' } },
      groups: [
        { title: 'This PC', results: [{ id: 'disk', level: 'problem', title: 'Disk space', message: 'Almost full.', steps: ['Empty the bin.'], detail: 'C: 1 byte' }] },
        { title: 'Receipt printer', results: [] },
        { title: 'Gym server', results: [{ id: 'server', level: 'ok', title: 'Gym server', message: 'Connected.' }] },
      ],
    });
    expect(text.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
    const lines = text.split('\r\n');
    expect(lines.slice(0, 5).map((line) => line.split(':')[0])).toEqual(['Tarvo troubleshooting report', 'Date', 'Tarvo Desktop', 'Server', 'Windows']);
    expect(lines.slice(5, 14)).toEqual([
      '',
      '== This PC ==',
      '[PROBLEM] Disk space: Almost full.',
      '    - Empty the bin.',
      '    detail: C: 1 byte',
      '',
      '== Gym server ==',
      '[OK] Gym server: Connected.',
      '',
    ]);
    expect(lines[14]).toBe('== Setup ==');
    expect(lines.at(-1)).toBe('This PC: {"adapters":[],"disk":{"free":1,"drive":"C:"}}');
  });

  it('is saved as UTF-16 under "Support", named by the local time, and the folder opened (its failure ignored)', async () => {
    shell.on('backup_write', () => 'C:\\Users\\desk\\Documents\\Tarvo Backups\\Support\\tarvo-report-2026-12-16-0905.txt');
    shell.on('backup_reveal', () => {
      throw 'xdg-open: not found';
    });
    const path = await save_report('Tarvo troubleshooting report\r\n', new Date(2026, 11, 16, 9, 5));
    expect(path).toMatch(/tarvo-report-2026-12-16-0905\.txt$/);
    expect(shell.called('backup_write')).toEqual([
      { folder: 'Support', name: 'tarvo-report-2026-12-16-0905.txt', contents: 'Tarvo troubleshooting report\r\n', utf16: true },
    ]);
    expect(shell.called('backup_reveal')).toEqual([{ folder: 'Support' }]);
  });
});
