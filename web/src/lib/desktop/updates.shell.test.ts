import { beforeEach, describe, expect, it, vi } from 'vitest';
import { update_state } from '../update-state';
import { autostart, install_update } from './updates';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const update = { rid: 7, currentVersion: '1.11.2', version: '1.12.0', date: null, body: null };

beforeEach(() => {
  shell.calls.length = 0;
  update_state.set({ installing: false });
  shell.on('plugin:process|restart', () => null);
});

describe('self-update', () => {
  it('installs the package it found, then restarts, installing meanwhile', async () => {
    const installing_seen: boolean[] = [];
    shell.on('plugin:updater|check', () => update);
    shell.on('plugin:updater|download_and_install', () => {
      installing_seen.push(update_state.get().installing);
      return null;
    });
    await expect(install_update()).resolves.toBe(true);
    expect(shell.calls.map((c) => c.name)).toEqual(['plugin:updater|check', 'plugin:updater|download_and_install', 'plugin:process|restart']);
    expect(shell.called('plugin:updater|download_and_install')).toEqual([{ rid: 7 }]);
    expect(installing_seen).toEqual([true]);
    expect(update_state.get().installing).toBe(false);
  });

  it('answers false when there is no update, and passes a failed install on', async () => {
    shell.on('plugin:updater|check', () => null);
    await expect(install_update()).resolves.toBe(false);

    shell.on('plugin:updater|check', () => update);
    shell.on('plugin:updater|download_and_install', () => {
      throw 'signature mismatch';
    });
    await expect(install_update()).rejects.toBe('signature mismatch');
    expect(update_state.get().installing).toBe(false);
    expect(shell.called('plugin:process|restart')).toEqual([]);
  });

  it('switches start with Windows through the plug-in', async () => {
    shell.on('plugin:autostart|enable', () => null);
    shell.on('plugin:autostart|disable', () => null);
    await autostart.set(true);
    await autostart.set(false);
    expect(shell.calls.map((c) => c.name)).toEqual(['plugin:autostart|enable', 'plugin:autostart|disable']);
  });
});
