import { useQuery } from '@tanstack/react-query';
import { FlaskConical, RefreshCw, ShieldCheck } from 'lucide-react';
import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, FormField, Input, Select, Switch, UserSentence, UserText } from '@/components/ui';
import { use_sections } from '@/lib/plans';
import { is_desktop, shell_invoke } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import { allow_box_firewall, box_port, box_state, relay_commands, relay_settings } from '@/lib/gates';
import {
  DRIVER_KINDS,
  field_number,
  finished_gate,
  gate_form_valid,
  is_card_kind,
  is_network_kind,
  is_usb_kind,
  pulse_text,
  put_gate,
  with_kind,
  type FingerprintDevice,
} from '../gate-form';
import { gate_list, open_gate, report_open_failure, type Driver, type DriverKind, type Gate } from '@/lib/gates';

type UsbDevices = { hid: string[]; serial: string[] };
const NO_USB: UsbDevices = { hid: [], serial: [] };
const DOORS = [1, 2, 3, 4];

/**
 * A number field that keeps what is typed (an emptied field stays empty
 * while the value reads as 0) and follows a value changed from outside, such
 * as the defaults of another kind.
 */
function NumberInput({
  value,
  onChange,
  min,
  max,
  invalid,
  ...rest
}: {
  value: number;
  onChange(value: number): void;
  min: number;
  max: number;
  invalid?: boolean;
  id?: string;
  'aria-describedby'?: string;
}) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((current) => (field_number(current) === value ? current : String(value)));
  }, [value]);
  return (
    <Input
      type="number"
      inputMode="numeric"
      min={min}
      max={max}
      step={1}
      dir="ltr"
      value={text}
      invalid={invalid || !Number.isInteger(field_number(text)) || field_number(text) < min || field_number(text) > max}
      onChange={(event) => {
        setText(event.target.value);
        onChange(field_number(event.target.value));
      }}
      {...rest}
    />
  );
}

function Section({ title, children }: { title: ReactNode; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3 rounded-lg border border-line p-3">
      <h3 className="text-sm font-semibold text-fg">{title}</h3>
      {children}
    </section>
  );
}

function Steps({ title, steps }: { title: string; steps: ReactNode[] }) {
  return (
    <Section title={title}>
      <ol className="list-decimal ps-5 text-sm text-muted">
        {steps.map((step, i) => (
          <li key={i}>{step}</li>
        ))}
      </ol>
    </Section>
  );
}

/** The section a card gate leads to; none = the main entrance. */
function SectionChoice({ gymId, value, onChange }: { gymId: string; value: string | null; onChange(value: string | null): void }) {
  const { t } = useTranslation();
  const sections = use_sections(gymId).data ?? [];
  const unknown = value !== null && !sections.some((s) => s.id === value);
  return (
    <FormField label={t('door.section')}>
      <Select value={value ?? ''} onChange={(e) => onChange(e.target.value === '' ? null : e.target.value)}>
        <option value="">{t('door.mainEntrance')}</option>
        {sections.map((section) => (
          <option key={section.id} value={section.id}>
            {section.name}
          </option>
        ))}
        {unknown && <option value={value}>{t('door.section')}</option>}
      </Select>
    </FormField>
  );
}

type GateFormProps = {
  gymId: string;
  /** The gate to edit, or a new one (`isNew`). */
  gate: Gate;
  isNew: boolean;
  /** The gym's fingerprint terminals, for the fingerprint choice. */
  devices: readonly FingerprintDevice[];
  onClose(): void;
};

/** Adds or edits one gate of this PC; Test opens it with what is in the form, saved or not. */
export function GateForm({ gymId, gate, isNew, devices, onClose }: GateFormProps) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<Gate>(gate);
  const [pulse, setPulse] = useState(() => pulse_text(gate.pulseMs));
  const [listenPort, setListenPort] = useState(() => box_port.get());
  const [testing, setTesting] = useState(false);
  const [firewall, setFirewall] = useState<{ busy: boolean; result: { ok: boolean; text: string } | null }>({ busy: false, result: null });
  const kind = draft.driver.kind;
  const usb = is_usb_kind(kind);
  const fingerprint_choice = !is_card_kind(kind);
  const placeholder = t('devices.gates.namePlaceholder');
  const valid = gate_form_valid(draft, listenPort);
  const box_status = box_state.use((s) => s.status);
  const pc_address = box_status?.addresses[0] ?? '127.0.0.1';

  const usb_devices = useQuery({
    queryKey: ['gate-usb'],
    queryFn: () => shell_invoke<UsbDevices>('gate_usb_devices'),
    enabled: is_desktop && usb,
  });
  const relay = useQuery({
    queryKey: ['fingerprint-relay'],
    queryFn: () => relay_commands.status(),
    enabled: is_desktop && fingerprint_choice,
  });

  const set_driver = (patch: Partial<Driver>) => setDraft((current) => ({ ...current, driver: { ...current.driver, ...patch } as Driver }));
  const set_gate = (patch: Partial<Gate>) => setDraft((current) => ({ ...current, ...patch }));

  async function keep_listen_port(): Promise<void> {
    if (listenPort !== box_port.get()) await box_port.set(listenPort);
  }

  async function save(event?: FormEvent) {
    event?.preventDefault();
    if (!valid) return;
    try {
      if (draft.driver.kind === 'web_box') await keep_listen_port();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
      return;
    }
    const done = finished_gate(draft, pulse, placeholder);
    gate_list.set(gymId, put_gate(gate_list.get(gymId), done));
    toast.success(t('common.saved'));
    onClose();
  }

  async function test() {
    const trial = finished_gate(draft, pulse, placeholder);
    setTesting(true);
    try {
      await open_gate(trial);
      toast.success(t('devices.gates.opened', { name: trial.name }));
    } catch (error) {
      report_open_failure(trial, error);
    } finally {
      setTesting(false);
    }
  }

  async function allow_firewall() {
    setFirewall({ busy: true, result: null });
    try {
      await keep_listen_port();
      await allow_box_firewall(listenPort);
      setFirewall({ busy: false, result: { ok: true, text: t('devices.webBox.firewallDone') } });
    } catch (error) {
      setFirewall({ busy: false, result: { ok: false, text: error_text(error) } });
    }
  }

  const d = draft.driver;
  const form_id = 'gate-form';
  const door_options = DOORS.map((door) => (
    <option key={door} value={door}>
      {t('devices.c3.door', { door })}
    </option>
  ));

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={isNew ? t('devices.gates.addTitle') : t('devices.gates.editTitle')}
      size="lg"
      footer={
        <>
          <Button variant="outline" className="me-auto" disabled={!valid} loading={testing} onClick={() => void test()}>
            {!testing && <FlaskConical className="size-4" aria-hidden />}
            {t('devices.gates.test')}
          </Button>
          <Button variant="outline" onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" form={form_id} disabled={!valid}>
            {t('common.save')}
          </Button>
        </>
      }
    >
      <form id={form_id} noValidate className="flex flex-col gap-4" onSubmit={(event) => void save(event)}>
        <FormField label={t('devices.gates.name')}>
          <Input value={draft.name} placeholder={placeholder} dir="auto" onChange={(e) => set_gate({ name: e.target.value })} />
        </FormField>
        <FormField label={t('devices.gates.driver')} hint={t(`devices.gates.driverHints.${kind}`)}>
          <Select value={kind} onChange={(e) => setDraft((current) => with_kind(current, e.target.value as DriverKind))}>
            {DRIVER_KINDS.map((k) => (
              <option key={k} value={k}>
                {t(`devices.gates.drivers.${k}`)}
              </option>
            ))}
          </Select>
        </FormField>

        {is_network_kind(kind) && 'host' in d && (
          <div className="grid gap-4 sm:grid-cols-[2fr_1fr]">
            <FormField label={kind === 'web_box' ? t('devices.webBox.host') : t('devices.gates.host')}>
              <Input value={d.host} dir="ltr" autoComplete="off" onChange={(e) => set_driver({ host: e.target.value })} />
            </FormField>
            <FormField label={t('devices.gates.port')}>
              <NumberInput value={d.port} min={1} max={65535} onChange={(port) => set_driver({ port })} />
            </FormField>
          </div>
        )}

        {d.kind === 'modbus' && (
          <div className="grid gap-4 sm:grid-cols-2">
            <FormField label={t('devices.gates.unit')}>
              <NumberInput value={d.unit} min={0} max={255} onChange={(unit) => set_driver({ unit })} />
            </FormField>
            <FormField label={t('devices.gates.coil')} hint={t('devices.gates.coilHint')}>
              <NumberInput value={d.coil} min={0} max={65535} onChange={(coil) => set_driver({ coil })} />
            </FormField>
          </div>
        )}

        {d.kind === 'zkteco' && (
          <FormField label={t('devices.gates.password')} hint={t('devices.gates.passwordHint')}>
            <NumberInput value={d.password} min={0} max={4_294_967_295} onChange={(password) => set_driver({ password })} />
          </FormField>
        )}

        {d.kind === 'c3' && (
          <>
            <FormField label={t('devices.c3.password')} hint={t('devices.c3.passwordHint')}>
              <Input type="password" value={d.password} dir="ltr" autoComplete="off" onChange={(e) => set_driver({ password: e.target.value })} />
            </FormField>
            <Section title={t('devices.c3.whichDoor')}>
              <div className="grid gap-4 sm:grid-cols-2">
                <FormField label={t('devices.c3.inDoor')}>
                  <Select value={String(d.door)} onChange={(e) => set_driver({ door: Number(e.target.value) })}>
                    {door_options}
                  </Select>
                </FormField>
                <FormField label={t('devices.c3.outDoor')}>
                  <Select
                    value={draft.exitDoor == null ? '' : String(draft.exitDoor)}
                    onChange={(e) => set_gate({ exitDoor: e.target.value === '' ? null : Number(e.target.value) })}
                  >
                    <option value="">{t('devices.c3.noExit')}</option>
                    {door_options}
                  </Select>
                </FormField>
              </div>
            </Section>
            <SectionChoice gymId={gymId} value={draft.sectionId ?? null} onChange={(sectionId) => set_gate({ sectionId })} />
            <Steps title={t('devices.c3.setupTitle')} steps={[t('devices.c3.setup1'), t('devices.c3.setup2'), t('devices.c3.setup3')]} />
          </>
        )}

        {d.kind === 'web_box' && (
          <>
            <FormField label={t('devices.webBox.script')} hint={t('devices.webBox.scriptHint')}>
              <NumberInput value={d.script ?? 1} min={1} max={99} onChange={(script) => set_driver({ script })} />
            </FormField>
            <div className="grid gap-4 sm:grid-cols-2">
              <FormField label={t('devices.webBox.openPath')}>
                <Input value={d.openPath} dir="ltr" onChange={(e) => set_driver({ openPath: e.target.value })} />
              </FormField>
              <FormField label={t('devices.webBox.exitPath')} hint={t('devices.webBox.exitPathHint')}>
                <Input value={d.exitPath ?? ''} dir="ltr" onChange={(e) => set_driver({ exitPath: e.target.value })} />
              </FormField>
            </div>
            <SectionChoice gymId={gymId} value={draft.sectionId ?? null} onChange={(sectionId) => set_gate({ sectionId })} />
            <Section title={t('devices.webBox.forwardTitle')}>
              <p className="text-xs text-muted">{t('devices.webBox.forwardHint')}</p>
              <FormField label={t('door.in')}>
                <Input value={d.forwardIn ?? ''} dir="ltr" placeholder="http://…/{card}" onChange={(e) => set_driver({ forwardIn: e.target.value })} />
              </FormField>
              <FormField label={t('door.out')}>
                <Input value={d.forwardOut ?? ''} dir="ltr" placeholder="http://…/{card}" onChange={(e) => set_driver({ forwardOut: e.target.value })} />
              </FormField>
            </Section>
            <Section title={t('devices.webBox.setupTitle')}>
              <div className="flex flex-wrap items-end gap-2">
                <FormField label={t('devices.webBox.listenPort')} className="w-40">
                  <NumberInput value={listenPort} min={1} max={65535} onChange={setListenPort} />
                </FormField>
                <Button
                  variant="outline"
                  loading={firewall.busy}
                  disabled={listenPort < 1 || listenPort > 65535 || !Number.isInteger(listenPort)}
                  onClick={() => void allow_firewall()}
                >
                  {!firewall.busy && <ShieldCheck className="size-4" aria-hidden />}
                  {t('devices.webBox.firewall')}
                </Button>
              </div>
              {firewall.result && (
                <p className={firewall.result.ok ? 'text-sm text-success' : 'text-sm text-danger'} role="status">
                  <UserText>{firewall.result.text}</UserText>
                </p>
              )}
              <ol className="list-decimal ps-5 text-sm text-muted">
                <li>
                  <UserSentence text={([address]) => t('devices.webBox.setup1', { address })} values={[`${pc_address}:${listenPort}`]} dir="ltr" />
                </li>
                <li>{t('devices.webBox.setup2')}</li>
                <li>{t('devices.webBox.setup3', { port: listenPort })}</li>
              </ol>
            </Section>
          </>
        )}

        {usb && (
          <UsbFields
            driver={d}
            devices={usb_devices.isError ? NO_USB : (usb_devices.data ?? NO_USB)}
            refreshing={usb_devices.isFetching}
            onRefresh={() => void usb_devices.refetch()}
            onChange={set_driver}
          />
        )}

        {kind !== 'web_box' && (
          <FormField label={t('devices.gates.pulse')} hint={t('devices.gates.pulseHint')}>
            <Input type="number" inputMode="decimal" min={0.1} max={10} step={0.1} dir="ltr" value={pulse} onChange={(e) => setPulse(e.target.value)} />
          </FormField>
        )}

        <Section title={t('devices.gates.opensFor')}>
          <Switch checked={draft.desk} onCheckedChange={(desk) => set_gate({ desk })} label={t('devices.gates.desk')} description={t('devices.gates.deskHint')} />
          {fingerprint_choice ? (
            <FingerprintChoice
              gymId={gymId}
              value={draft.fingerprint}
              devices={devices}
              relaySerials={relay.isError ? [] : (relay.data?.terminals ?? []).map((terminal) => terminal.serial_number)}
              onChange={(fingerprint) => set_gate({ fingerprint })}
            />
          ) : (
            <p className="text-sm text-muted">{t('devices.c3.cardsOpen')}</p>
          )}
        </Section>
      </form>
    </Dialog>
  );
}

function UsbFields({
  driver,
  devices,
  refreshing,
  onRefresh,
  onChange,
}: {
  driver: Driver;
  devices: UsbDevices;
  refreshing: boolean;
  onRefresh(): void;
  onChange(patch: Partial<Driver>): void;
}) {
  const { t } = useTranslation();
  if (driver.kind !== 'usb_hid' && driver.kind !== 'usb_serial') return null;
  // A board or port that is not plugged in now stays on offer, so that
  // opening the form does not quietly change the gate.
  const current = driver.kind === 'usb_hid' ? (driver.serial ?? null) : driver.port;
  const found = driver.kind === 'usb_hid' ? devices.hid : devices.serial;
  const names = current && !found.includes(current) ? [...found, current] : found;
  return (
    <>
      <div className="flex items-end gap-2">
        <FormField label={driver.kind === 'usb_hid' ? t('devices.gates.usbBoard') : t('devices.gates.serialPort')} className="min-w-0 flex-1">
          <Select
            value={current ?? ''}
            dir="ltr"
            onChange={(e) => onChange(driver.kind === 'usb_hid' ? { serial: e.target.value === '' ? null : e.target.value } : { port: e.target.value })}
          >
            <option value="">{driver.kind === 'usb_hid' ? t('devices.gates.firstBoard') : t('devices.gates.noPort')}</option>
            {names.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </Select>
        </FormField>
        <Button variant="outline" loading={refreshing} onClick={onRefresh}>
          {!refreshing && <RefreshCw className="size-4" aria-hidden />}
          {t('devices.gates.refresh')}
        </Button>
      </div>
      <FormField label={t('devices.gates.channel')}>
        <NumberInput value={driver.channel} min={1} max={16} onChange={(channel) => onChange({ channel })} />
      </FormField>
    </>
  );
}

function FingerprintChoice({
  gymId,
  value,
  devices,
  relaySerials,
  onChange,
}: {
  gymId: string;
  value: string;
  devices: readonly FingerprintDevice[];
  relaySerials: string[];
  onChange(value: string): void;
}) {
  const { t } = useTranslation();
  const by_serial = new Map(devices.map((device) => [device.serial_number, device]));
  const serials = [...new Set([...devices.map((device) => device.serial_number), ...relaySerials, ...(value === 'none' || value === 'all' ? [] : [value])])];
  const doors = new Set(devices.map((device) => `${device.section_id ?? ''}|${device.direction === 'out' ? 'out' : 'in'}`));
  const relay = relay_settings.get();

  function label(serial: string): string {
    const device = by_serial.get(serial);
    if (!device) return serial;
    const door = device.section_name ?? (device.section_id ? t('door.section') : t('door.mainEntrance'));
    return [device.name, serial, door, t(device.direction === 'out' ? 'door.out' : 'door.in')].join(' · ');
  }

  return (
    <div className="flex flex-col gap-2">
      <FormField label={t('devices.gates.fingerprint')}>
        <Select value={value} onChange={(e) => onChange(e.target.value)}>
          <option value="none">{t('devices.gates.fingerprintNone')}</option>
          <option value="all">{t('devices.gates.fingerprintAll')}</option>
          {serials.map((serial) => (
            <option key={serial} value={serial}>
              {label(serial)}
            </option>
          ))}
        </Select>
      </FormField>
      {value !== 'none' && (
        <div className="flex flex-col gap-1.5 text-xs">
          {value === 'all' && doors.size > 1 && (
            <p className="text-warning" role="alert">
              {t('door.allWarning')}
            </p>
          )}
          {String(relay?.gymId ?? '') !== gymId && <p className="text-warning">{t('devices.gates.relayOff')}</p>}
          <p className="text-muted">{t('devices.gates.terminalLock')}</p>
        </div>
      )}
    </div>
  );
}
