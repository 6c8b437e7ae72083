import { describe, expect, it } from 'vitest';
import { driver_defaults, finished_gate, gate_form_valid, gate_summary, new_gate, pulse_ms, put_gate, with_kind } from './gate-form';
import type { Driver, Gate } from '@/lib/gates';

const gate = (driver: Driver, patch: Partial<Gate> = {}): Gate => ({
  id: 'g1',
  name: 'Turnstile',
  driver,
  pulseMs: 1000,
  exitDoor: null,
  desk: true,
  fingerprint: 'all',
  sectionId: null,
  ...patch,
});

describe('a new gate and a change of kind', () => {
  it('starts as a Modbus relay opening for the desk and every terminal', () => {
    const fresh = new_gate('Entrance');
    expect(fresh).toMatchObject({ name: 'Entrance', driver: driver_defaults('modbus'), pulseMs: 1000, desk: true, fingerprint: 'all', exitDoor: null });
    expect(fresh.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(new_gate('Entrance').id).not.toBe(fresh.id);
  });

  it('resets a Modbus gate switched to C3 to the panel defaults, door 2 out and no fingerprint scans', () => {
    const modbus = gate({ kind: 'modbus', host: '10.0.0.9', port: 503, unit: 3, coil: 1 }, { sectionId: 's1' });
    const c3 = with_kind(modbus, 'c3');
    expect(c3.driver).toEqual({ kind: 'c3', host: '192.168.1.201', port: 4370, password: '', door: 1 });
    expect(c3.exitDoor).toBe(2);
    expect(c3.fingerprint).toBe('none');
    expect(c3.sectionId).toBe('s1');
  });

  it.each([
    ['web_box', 'none', { kind: 'web_box', host: '', port: 80, script: 1, openPath: '/open', exitPath: '/close', forwardIn: '', forwardOut: '' }],
    ['zkteco', 'all', { kind: 'zkteco', host: '', port: 4370, password: 0 }],
    ['usb_hid', 'all', { kind: 'usb_hid', serial: null, channel: 1 }],
    ['usb_serial', 'all', { kind: 'usb_serial', port: '', channel: 1 }],
  ] as const)('switching a C3 gate to %s drops the exit door', (kind, fingerprint, driver) => {
    const c3 = gate(driver_defaults('c3'), { exitDoor: 2, fingerprint: 'all' });
    const changed = with_kind(c3, kind);
    expect(changed.driver).toEqual(driver);
    expect(changed.exitDoor).toBeNull();
    expect(changed.fingerprint).toBe(fingerprint);
  });

  it('keeps the settings when the same kind is chosen again', () => {
    const modbus = gate({ kind: 'modbus', host: '10.0.0.9', port: 503, unit: 3, coil: 1 });
    expect(with_kind(modbus, 'modbus')).toBe(modbus);
  });
});

describe('driver summaries', () => {
  it.each<[Driver, string]>([
    [{ kind: 'modbus', host: '192.168.1.50', port: 502, unit: 1, coil: 0 }, 'Modbus 192.168.1.50:502 · unit 1 · coil 0'],
    [{ kind: 'usb_hid', serial: null, channel: 2 }, 'USB HID * · relay 2'],
    [{ kind: 'usb_hid', serial: 'BITFT', channel: 1 }, 'USB HID BITFT · relay 1'],
    [{ kind: 'usb_serial', port: 'COM3', channel: 4 }, 'USB COM3 · relay 4'],
    [{ kind: 'zkteco', host: '192.168.1.60', port: 4370, password: 0 }, 'ZKTeco 192.168.1.60:4370'],
    [{ kind: 'c3', host: '192.168.1.201', port: 4370, password: '', door: 2 }, 'C3 192.168.1.201:4370 · door 2'],
    [{ kind: 'web_box', host: '192.168.1.70', port: 80, openPath: '/open', script: 2 }, 'http://192.168.1.70/open · script2'],
    [{ kind: 'web_box', host: '192.168.1.70', port: 8080, openPath: '/relay/1' }, 'http://192.168.1.70:8080/relay/1 · script1'],
  ])('%o', (driver, summary) => {
    expect(gate_summary(gate(driver))).toBe(summary);
  });
});

describe('the pulse typed in seconds', () => {
  it.each([
    ['', 1000],
    ['0', 1000],
    ['  ', 1000],
    ['2.35', 2350],
    ['2,35', 2350],
    ['0.1', 100],
    ['10', 10000],
    ['-1', 1000],
    ['abc', 1000],
    ['0.04', 100],
    ['60', 10000],
  ])('%j is %i ms', (text, ms) => {
    expect(pulse_ms(text)).toBe(ms);
  });
});

describe('form validity', () => {
  const box: Driver = { kind: 'web_box', host: '192.168.1.70', port: 80, openPath: '/open', script: 1, exitPath: '/close', forwardIn: '', forwardOut: '' };
  it.each<[string, Driver, number, boolean]>([
    ['a Modbus relay with host and port', { kind: 'modbus', host: '10.0.0.9', port: 502, unit: 1, coil: 0 }, 8000, true],
    ['a Modbus relay with a blank host', { kind: 'modbus', host: '   ', port: 502, unit: 1, coil: 0 }, 8000, false],
    ['a Modbus relay on port 0 (emptied field)', { kind: 'modbus', host: '10.0.0.9', port: 0, unit: 1, coil: 0 }, 8000, false],
    ['a Modbus relay on a port above 65535', { kind: 'modbus', host: '10.0.0.9', port: 70000, unit: 1, coil: 0 }, 8000, false],
    ['a Modbus unit above 255', { kind: 'modbus', host: '10.0.0.9', port: 502, unit: 256, coil: 0 }, 8000, false],
    ['a ZKTeco terminal', { kind: 'zkteco', host: '10.0.0.9', port: 4370, password: 0 }, 8000, true],
    ['a ZKTeco terminal without host', { kind: 'zkteco', host: '', port: 4370, password: 0 }, 8000, false],
    ['a ZKTeco COMM key with a fraction', { kind: 'zkteco', host: '10.0.0.9', port: 4370, password: 1.5 }, 8000, false],
    ['a C3 panel', driver_defaults('c3'), 8000, true],
    ['a C3 panel without host', { kind: 'c3', host: '', port: 4370, password: '', door: 1 }, 8000, false],
    ['a web box', box, 8000, true],
    ['a web box without host', { ...box, host: ' ' }, 8000, false],
    ['a web box with script 0', { ...box, script: 0 }, 8000, false],
    ['a web box on port 0', { ...box, port: 0 }, 8000, false],
    ['a web box with listener port 0', box, 0, false],
    ['a web box with listener port 65536', box, 65536, false],
    ['a serial relay without port', { kind: 'usb_serial', port: '', channel: 1 }, 8000, false],
    ['a serial relay on COM3', { kind: 'usb_serial', port: 'COM3', channel: 1 }, 8000, true],
    ['a HID relay on the first board', { kind: 'usb_hid', serial: null, channel: 1 }, 8000, true],
    ['a HID relay with an emptied channel', { kind: 'usb_hid', serial: null, channel: 0 }, 8000, true],
  ])('%s → %s', (_, driver, listenPort, valid) => {
    expect(gate_form_valid(gate(driver), listenPort)).toBe(valid);
  });
});

describe('saving', () => {
  it('trims the name, falls back to the placeholder and converts the pulse', () => {
    const modbus = gate(driver_defaults('modbus'), { name: '  Side door ' });
    expect(finished_gate(modbus, '2.35', 'Entrance')).toMatchObject({ name: 'Side door', pulseMs: 2350 });
    expect(finished_gate({ ...modbus, name: '   ' }, '', 'Entrance')).toMatchObject({ name: 'Entrance', pulseMs: 1000 });
  });

  it('replaces the gate with the same id in place and appends a new one', () => {
    const a = gate(driver_defaults('modbus'), { id: 'a' });
    const b = gate(driver_defaults('zkteco'), { id: 'b' });
    const a2 = { ...a, name: 'Renamed' };
    expect(put_gate([a, b], a2)).toEqual([a2, b]);
    expect(put_gate([a], b)).toEqual([a, b]);
  });
});
