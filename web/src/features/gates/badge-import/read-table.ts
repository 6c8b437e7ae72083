/**
 * Reads the people list exported from the panel's vendor software into rows
 * of cells, entirely in the page: an xlsx workbook (its ZIP container and
 * XML), delimited text (CSV, TSV, semicolons) or an HTML table. Limits on
 * what a ZIP entry may expand to and on the row count keep a hostile or
 * broken file from filling the memory.
 */

export type ReadErrorKey = 'devices.c3.import.oldXls' | 'devices.c3.import.unreadable';

/** A file the import cannot use; `key` is the text to show. */
export class TableReadError extends Error {
  constructor(readonly key: ReadErrorKey) {
    super(key);
    this.name = 'TableReadError';
  }
}

export const MAX_ENTRY_BYTES = 20 * 1024 * 1024;
export const MAX_TOTAL_BYTES = 50 * 1024 * 1024;
export const MAX_ROWS = 20_000;

const unreadable = () => new TableReadError('devices.c3.import.unreadable');

const starts_with = (bytes: Uint8Array, ...head: number[]) => head.every((b, i) => bytes[i] === b);

// ---------------------------------------------------------------------------
// ZIP

type ZipEntry = { name: string; method: number; offset: number; size: number };

function zip_entries(bytes: Uint8Array): ZipEntry[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at: number) => view.getUint16(at, true);
  const u32 = (at: number) => view.getUint32(at, true);
  const last = bytes.length - 22;
  let end = -1;
  for (let at = last; at >= 0 && at >= bytes.length - 65_557; at--) {
    if (starts_with(bytes.subarray(at), 0x50, 0x4b, 0x05, 0x06)) {
      end = at;
      break;
    }
  }
  if (end < 0) throw unreadable();
  const count = u16(end + 10);
  let at = u32(end + 16);
  const names = new TextDecoder('utf-8');
  const entries: ZipEntry[] = [];
  for (let i = 0; i < count; i++) {
    if (at + 46 > bytes.length || !starts_with(bytes.subarray(at), 0x50, 0x4b, 0x01, 0x02)) break;
    const method = u16(at + 10);
    const size = u32(at + 20);
    const name_length = u16(at + 28);
    const local = u32(at + 42);
    const name = names.decode(bytes.subarray(at + 46, at + 46 + name_length));
    at += 46 + name_length + u16(at + 30) + u16(at + 32);
    if (local + 30 > bytes.length) throw unreadable();
    const offset = local + 30 + u16(local + 26) + u16(local + 28);
    if (offset + size > bytes.length) throw unreadable();
    entries.push({ name, method, offset, size });
  }
  return entries;
}

/** Inflates raw deflate data, stopping as soon as the output passes `cap` bytes. */
async function inflate(data: Uint8Array, cap: number): Promise<Uint8Array> {
  // Fed in pieces, so that the output is read as it comes and a bomb is stopped early.
  let fed = 0;
  const source = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (fed >= data.length) {
        controller.close();
        return;
      }
      controller.enqueue(data.slice(fed, fed + 65_536));
      fed += 65_536;
    },
  });
  const stream = source.pipeThrough(new DecompressionStream('deflate-raw') as unknown as ReadableWritablePair<Uint8Array, Uint8Array>);
  const reader = stream.getReader();
  const parts: Uint8Array[] = [];
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      length += value.length;
      if (length > cap) {
        void reader.cancel().catch(() => undefined);
        throw unreadable();
      }
      parts.push(value);
    }
  } catch (error) {
    if (error instanceof TableReadError) throw error;
    throw unreadable();
  }
  const out = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** The texts of a ZIP's entries, read on demand under the size caps. */
export function open_zip(bytes: Uint8Array) {
  const entries = new Map(zip_entries(bytes).map((e) => [e.name, e]));
  let total = 0;
  const utf8 = new TextDecoder('utf-8');
  return {
    names: () => [...entries.keys()],
    has: (name: string) => entries.has(name),
    async text(name: string): Promise<string | null> {
      const entry = entries.get(name);
      if (!entry) return null;
      const raw = bytes.subarray(entry.offset, entry.offset + entry.size);
      const cap = Math.min(MAX_ENTRY_BYTES, MAX_TOTAL_BYTES - total);
      let data: Uint8Array;
      if (entry.method === 0) {
        if (raw.length > cap) throw unreadable();
        data = raw;
      } else if (entry.method === 8) {
        data = await inflate(raw, cap);
      } else {
        throw unreadable();
      }
      total += data.length;
      return utf8.decode(data);
    },
  };
}

// ---------------------------------------------------------------------------
// xlsx

function xml(text: string): Document {
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) throw unreadable();
  return doc;
}

const all = (node: Document | Element, local: string) => Array.from(node.getElementsByTagNameNS('*', local));
const texts_of = (node: Element) =>
  all(node, 't')
    .map((t) => t.textContent ?? '')
    .join('');

function relationship_id(sheet: Element): string | null {
  const named = sheet.getAttribute('r:id');
  if (named) return named;
  for (const attribute of Array.from(sheet.attributes)) if (attribute.localName === 'id' && attribute.prefix) return attribute.value;
  return null;
}

const SHEET_PATH = /^xl\/worksheets\/sheet(\d+)\.xml$/;

async function sheet_path(zip: ReturnType<typeof open_zip>): Promise<string> {
  const workbook = await zip.text('xl/workbook.xml');
  const rels = await zip.text('xl/_rels/workbook.xml.rels');
  if (workbook && rels) {
    const first = all(xml(workbook), 'sheet')[0];
    const id = first ? relationship_id(first) : null;
    const target = id
      ? all(xml(rels), 'Relationship')
          .find((r) => r.getAttribute('Id') === id)
          ?.getAttribute('Target')
      : null;
    if (target) {
      const path = target.startsWith('/') ? target.slice(1) : `xl/${target.replace(/^\.\//, '')}`;
      if (zip.has(path)) return path;
    }
  }
  const sheets = zip.names().filter((n) => SHEET_PATH.test(n));
  if (sheets.length > 0) return sheets.sort()[0];
  return 'xl/worksheets/sheet1.xml';
}

/** The column of a cell reference ("C7" → 2), or null without letters. */
function column_of(reference: string | null): number | null {
  const letters = /^([A-Za-z]+)/.exec(reference ?? '')?.[1];
  if (!letters) return null;
  let n = 0;
  for (const letter of letters.toUpperCase()) n = n * 26 + (letter.charCodeAt(0) - 64);
  return n - 1;
}

async function read_xlsx(bytes: Uint8Array): Promise<string[][]> {
  const zip = open_zip(bytes);
  const shared_text = await zip.text('xl/sharedStrings.xml');
  const shared = shared_text ? all(xml(shared_text), 'si').map(texts_of) : [];
  const sheet_text = await zip.text(await sheet_path(zip));
  if (sheet_text === null) throw unreadable();
  const rows: string[][] = [];
  for (const row of all(xml(sheet_text), 'row')) {
    if (rows.length >= MAX_ROWS) throw unreadable();
    const cells: string[] = [];
    for (const c of Array.from(row.children).filter((e) => e.localName === 'c')) {
      const at = column_of(c.getAttribute('r')) ?? cells.length;
      if (at > 16_384) throw unreadable();
      const type = c.getAttribute('t');
      const v = all(c, 'v')[0]?.textContent ?? '';
      const value = type === 's' ? (shared[Number(v)] ?? '') : type === 'inlineStr' ? texts_of(c) : v;
      while (cells.length < at) cells.push('');
      cells[at] = value;
    }
    rows.push(cells);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Text

export function decode_text(bytes: Uint8Array): string {
  if (starts_with(bytes, 0xff, 0xfe)) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (starts_with(bytes, 0xfe, 0xff)) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

function read_html(text: string): string[][] {
  // An inert document: never put in the page, its scripts never run.
  const doc = new DOMParser().parseFromString(text, 'text/html');
  const rows = Array.from(doc.querySelectorAll<HTMLTableRowElement>('tr'));
  if (rows.length > MAX_ROWS) throw unreadable();
  return rows.map((tr) => Array.from(tr.cells).map((cell) => cell.textContent ?? ''));
}

/** The one of TAB, ";" and "," that cuts the first line into the most pieces; "," wins a tie, then TAB. */
export function pick_delimiter(text: string): string {
  const first = text.split(/\r\n|\r|\n/, 1)[0] ?? '';
  let best = ',';
  let most = first.split(',').length;
  for (const candidate of ['\t', ';']) {
    const pieces = first.split(candidate).length;
    if (pieces > most) {
      best = candidate;
      most = pieces;
    }
  }
  return best;
}

export function read_delimited(text: string, delimiter = pick_delimiter(text)): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let at = 0;
  const end_row = () => {
    rows.push(row);
    row = [];
    if (rows.length > MAX_ROWS) throw unreadable();
  };
  while (at <= text.length) {
    let cell = '';
    if (text[at] === '"') {
      at++;
      for (;;) {
        const quote = text.indexOf('"', at);
        if (quote < 0) {
          cell += text.slice(at);
          at = text.length;
          break;
        }
        cell += text.slice(at, quote);
        if (text[quote + 1] === '"') {
          cell += '"';
          at = quote + 2;
        } else {
          at = quote + 1;
          break;
        }
      }
    }
    // Up to the next delimiter or line end (after a closing quote, the rest of the field is kept).
    let stop = at;
    while (stop < text.length && text[stop] !== delimiter && text[stop] !== '\r' && text[stop] !== '\n') stop++;
    cell += text.slice(at, stop);
    row.push(cell);
    if (stop >= text.length) {
      if (row.length > 1 || row[0] !== '') end_row();
      break;
    }
    if (text[stop] === delimiter) {
      at = stop + 1;
      continue;
    }
    at = text[stop] === '\r' && text[stop + 1] === '\n' ? stop + 2 : stop + 1;
    end_row();
    if (at === text.length) break;
  }
  return rows;
}

const HTML_TABLE = /<table[\s>]/i;

/** The file's rows of trimmed cells, rows whose cells are all empty dropped. */
export async function read_table_file(bytes: Uint8Array): Promise<string[][]> {
  let rows: string[][];
  if (starts_with(bytes, 0x50, 0x4b, 0x03, 0x04)) rows = await read_xlsx(bytes);
  else if (starts_with(bytes, 0xd0, 0xcf, 0x11, 0xe0)) throw new TableReadError('devices.c3.import.oldXls');
  else {
    const text = decode_text(bytes);
    rows = HTML_TABLE.test(text) ? read_html(text) : read_delimited(text);
  }
  if (rows.length > MAX_ROWS) throw unreadable();
  return rows.map((cells) => cells.map((c) => c.trim())).filter((cells) => cells.some((c) => c !== ''));
}
