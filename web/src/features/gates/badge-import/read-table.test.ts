import { deflateRawSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { MAX_ENTRY_BYTES, read_table_file, TableReadError } from './read-table';

type Entry = { name: string; text: string | Uint8Array; deflate?: boolean };

/** A ZIP archive written by hand: local headers, data, central directory and end record. */
function zip(entries: Entry[]): Uint8Array {
  const utf8 = new TextEncoder();
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const entry of entries) {
    const raw = typeof entry.text === 'string' ? utf8.encode(entry.text) : entry.text;
    const data = entry.deflate ? new Uint8Array(deflateRawSync(raw)) : raw;
    const name = utf8.encode(entry.name);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(8, entry.deflate ? 8 : 0, true);
    local.setUint32(18, data.length, true);
    local.setUint32(22, raw.length, true);
    local.setUint16(26, name.length, true);
    parts.push(new Uint8Array(local.buffer), name, data);
    const dir = new DataView(new ArrayBuffer(46));
    dir.setUint32(0, 0x02014b50, true);
    dir.setUint16(10, entry.deflate ? 8 : 0, true);
    dir.setUint32(20, data.length, true);
    dir.setUint32(24, raw.length, true);
    dir.setUint16(28, name.length, true);
    dir.setUint32(42, offset, true);
    central.push(new Uint8Array(dir.buffer), name);
    offset += 30 + name.length + data.length;
  }
  const central_size = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, central_size, true);
  end.setUint32(16, offset, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const WORKBOOK = `<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="People" sheetId="1" r:id="rId3"/></sheets></workbook>`;
const RELS = `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="worksheet" Target="worksheets/sheet2.xml"/></Relationships>`;
const SHARED = `<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Card No.</t></si><si><r><t>Amine </t></r><r><t>Saadi</t></r></si></sst>`;
const SHEET = `<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>Name</t></is></c></row>
<row r="2"><c r="A2"><v>00012345.0</v></c><c r="C2" t="s"><v>1</v></c></row>
</sheetData></worksheet>`;

async function refusal(bytes: Uint8Array): Promise<string> {
  try {
    await read_table_file(bytes);
  } catch (error) {
    if (error instanceof TableReadError) return error.key;
    throw error;
  }
  throw new Error('the file was read');
}

const utf16le = (text: string) => {
  const out = new Uint8Array(2 + text.length * 2);
  out.set([0xff, 0xfe]);
  for (let i = 0; i < text.length; i++) new DataView(out.buffer).setUint16(2 + i * 2, text.charCodeAt(i), true);
  return out;
};

describe('read_table_file', () => {
  it('reads an xlsx workbook with stored and deflated entries, the sheet found through its relationship', async () => {
    const file = zip([
      { name: 'xl/workbook.xml', text: WORKBOOK },
      { name: 'xl/_rels/workbook.xml.rels', text: RELS, deflate: true },
      { name: 'xl/sharedStrings.xml', text: SHARED, deflate: true },
      { name: 'xl/worksheets/sheet1.xml', text: '<worksheet><sheetData><row><c><v>wrong sheet</v></c></row></sheetData></worksheet>' },
      { name: 'xl/worksheets/sheet2.xml', text: SHEET },
    ]);
    await expect(read_table_file(file)).resolves.toEqual([
      ['Card No.', '', 'Name'],
      ['00012345.0', '', 'Amine Saadi'],
    ]);
  });

  it('refuses an old .xls file with its own message', async () => {
    expect(await refusal(new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0]))).toBe('devices.c3.import.oldXls');
  });

  it('refuses a ZIP without its end record, and one whose entry expands past the cap, quickly', async () => {
    expect(await refusal(new Uint8Array([0x50, 0x4b, 0x03, 0x04, 1, 2, 3]))).toBe('devices.c3.import.unreadable');
    // 200 MB of zeros deflate to about 200 kB.
    const bomb = zip([{ name: 'xl/worksheets/sheet1.xml', text: new Uint8Array(MAX_ENTRY_BYTES * 10), deflate: true }]);
    const started = performance.now();
    expect(await refusal(bomb)).toBe('devices.c3.import.unreadable');
    expect(performance.now() - started).toBeLessThan(3_000);
  });

  it('reads a UTF-16LE text file with tabs', async () => {
    await expect(read_table_file(utf16le('Card No\tName\r\n42\tYacine Bélaïd\r\n'))).resolves.toEqual([
      ['Card No', 'Name'],
      ['42', 'Yacine Bélaïd'],
    ]);
  });

  it.each([
    [
      'semicolons beat commas',
      'Card;Name;Note, more\n1;A, B;x',
      [
        ['Card', 'Name', 'Note, more'],
        ['1', 'A, B', 'x'],
      ],
    ],
    [
      'commas win a tie',
      'Card,Name;x\n1,A;b',
      [
        ['Card', 'Name;x'],
        ['1', 'A;b'],
      ],
    ],
    [
      'quoted fields',
      'Card,Name\r\n7,"Benali, ""Sam"""\r\n"8","line\nbreak"',
      [
        ['Card', 'Name'],
        ['7', 'Benali, "Sam"'],
        ['8', 'line\nbreak'],
      ],
    ],
    [
      'blank rows and spaces',
      ' Card , Name \n\n ,\n9, Lina ',
      [
        ['Card', 'Name'],
        ['9', 'Lina'],
      ],
    ],
  ])('splits delimited text: %s', async (_case, text, rows) => {
    await expect(read_table_file(new TextEncoder().encode(text))).resolves.toEqual(rows);
  });

  it('falls back to Windows-1252 when the text is not UTF-8', async () => {
    const bytes = new Uint8Array([...new TextEncoder().encode('Card,Name\n1,Ren'), 0xe9]);
    await expect(read_table_file(bytes)).resolves.toEqual([
      ['Card', 'Name'],
      ['1', 'René'],
    ]);
  });

  it('reads an HTML table without running its scripts', async () => {
    const html = `<html><body><script>window.__ran = true</script><table border=1><tr><th>Card No</th><th>Name</th></tr><tr><td>5</td><td><b>Nour</b> Haddad<img src=x onerror="window.__ran=true"></td></tr></table></body></html>`;
    await expect(read_table_file(new TextEncoder().encode(html))).resolves.toEqual([
      ['Card No', 'Name'],
      ['5', 'Nour Haddad'],
    ]);
    expect((window as { __ran?: boolean }).__ran).toBeUndefined();
  });

  it('refuses a list longer than the row cap', async () => {
    const text = `Card,Name\n${Array.from({ length: 20_001 }, (_, i) => `${i + 1},Member ${i}`).join('\n')}`;
    expect(await refusal(new TextEncoder().encode(text))).toBe('devices.c3.import.unreadable');
  });
});
