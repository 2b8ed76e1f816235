// The package's interface: both entries, strings against bytes, encodings, options, errors and
// argument types, and a module that keeps working after every kind of failure.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { app, cjs, esm, plenq, version } from './helpers.mjs';

const kDocument = '{\\rtf1\\ansi \\b Caf\u00e9\\b0  \u20ac & <x>\\par}';
const kWindows1252 = new Map([[0x20ac, 0x80], [0xe9, 0xe9]]);
const windows1252 = (text) =>
    Uint8Array.from(text, (c) => kWindows1252.get(c.codePointAt(0)) ?? c.codePointAt(0));

test('both entries are one API: ready, version, functions, named exports', async () => {
    assert.equal(await cjs.ready, cjs);
    assert.equal(await esm.ready, plenq);
    for (const api of [cjs, plenq]) {
        assert.equal(api.version, version);
        assert.equal(api.rtfToHtml(kDocument), '<b>Caf\u00e9</b> \u20ac &amp; &lt;x&gt;');
    }
    assert.equal(esm.rtfToText, plenq.rtfToText);
    assert.equal(esm.version, version);
    assert.equal(cjs.default, cjs);
    const manifest = JSON.parse(fs.readFileSync(path.join(app, 'node_modules/plenq/package.json')));
    assert.equal(manifest.version, version);
    assert.deepEqual(manifest.dependencies ?? {}, {});
    // One module file serves both entries.
    const files = fs.readdirSync(path.join(app, 'node_modules/plenq')).sort();
    assert.deepEqual(files.filter((f) => f.endsWith('.wasm')), ['plenq.wasm']);
    for (const file of ['LICENSE', 'README.md', 'index.cjs', 'index.d.ts', 'index.mjs']) {
        assert.ok(files.includes(file), file);
    }
    // The declarations name what the entries export, and the default export's members.
    const types = fs.readFileSync(path.join(app, 'node_modules/plenq/index.d.ts'), 'utf8');
    const declared = [...types.matchAll(/^export (?:function|const|class) (\w+)/gm)].map((m) => m[1]);
    assert.deepEqual(declared.sort(), Object.keys(esm).filter((k) => k !== 'default').sort());
    const members = types.slice(types.indexOf('export interface Plenq'));
    for (const key of Object.keys(plenq).filter((k) => k !== 'default')) {
        assert.match(members, new RegExp(`\\b${key}[?]?:`), key);
    }
});

test('a string is text; bytes are Windows-1252 unless read as UTF-8', () => {
    const expected = plenq.rtfToHtml(kDocument);
    const utf8 = Buffer.from(kDocument, 'utf8');
    // A view that starts inside its buffer.
    const padded = new Uint8Array(utf8.length + 3);
    padded.set(utf8, 3);
    const cases = [
        [windows1252(kDocument)],
        [Buffer.from(windows1252(kDocument))],
        [windows1252(kDocument).buffer],
        [new DataView(windows1252(kDocument).buffer)],
        [utf8, { encoding: 'utf-8' }],
        [utf8, { encoding: 'UTF8' }],
        [Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), utf8]), { encoding: 'utf-8' }],
        [new Uint8Array(padded.buffer, 3), { encoding: 'utf-8' }],
        [kDocument, { encoding: 'windows-1252' }],
    ];
    for (const [data, settings] of cases) {
        assert.equal(plenq.rtfToHtml(data, '', settings), expected, `${data.constructor.name}`);
        assert.equal(plenq.rtfToText(data, settings), 'Caf\u00e9 \u20ac & <x>');
    }
    // UTF-8 read as Windows-1252 gives its bytes as characters.
    assert.equal(plenq.rtfToText(Buffer.from('\u00e9', 'utf8')), '\u00c3\u00a9');
    // Text beyond the first pass of the encoder: every width of UTF-8, a pair, a lone half.
    const wide = `{\\rtf1 ${'\u00e9\u4e2d\u{1F600}'.repeat(5000)}\ud800x}`;
    assert.equal(plenq.rtfToText(wide), `${'\u00e9\u4e2d\u{1F600}'.repeat(5000)}\ufffdx`);
    assert.equal(plenq.rtfToText(Buffer.from(wide, 'utf8'), { encoding: 'utf-8' }),
                 plenq.rtfToText(wide));
    assert.equal(plenq.rtfToHtml(''), '');
    assert.equal(plenq.rtfToText(new Uint8Array(0)), '');
});

test('options strings', () => {
    const cases = [
        ['', 'a<br>b'],
        ['+CR', 'a<br>\r\nb'],
        ['x+CRy', 'a<br>\r\nb'],
        ['+cr', 'a<br>b'],
    ];
    for (const [options, expected] of cases) {
        assert.equal(plenq.rtfToHtml('a\\par b', options), expected, options);
    }
    assert.equal(plenq.rtfToHtml('a & b', '-ESC'), 'a & b');
    assert.equal(plenq.rtfToHtml('{\\fonttbl{\\f0 Arial;}}\\f0 x', '-FF'), 'x');
});

test('conversion errors carry the number and description of the legacy table', () => {
    const cases = [
        [() => plenq.rtfToHtml('x', '+F=40000'), 6, 'Overflow'],
        [() => plenq.rtfToHtml('x', '+F=32768'), 6, 'Overflow'],
        [() => plenq.rtfToHtml('\\fs99999999999 x'), 6, 'Overflow'],
        [() => plenq.rtfToHtml('{\\colortbl;\\red1\\greenx\\blue0;}\\b x'), 13, 'Type mismatch'],
        [() => plenq.rtfToHtml(Buffer.from('{\\colortbl;\\red\\green\\blue;}x')), 13,
         'Type mismatch'],
        [() => plenq.code128('z'.repeat(365)), 6, 'Overflow'],
    ];
    for (const [convert, number, description] of cases) {
        for (const api of [plenq, cjs]) {
            assert.throws(convert, (e) => {
                assert.ok(e instanceof plenq.ConversionError && e instanceof Error);
                assert.equal(e.name, 'ConversionError');
                assert.equal(e.number, number);
                assert.equal(e.description, description);
                assert.equal(e.message, `error ${number}: ${description}`);
                return true;
            });
            // The module goes on as before.
            assert.equal(api.rtfToHtml('\\b x'), '<b>x</b>');
        }
    }
});

test('arguments of the wrong type are TypeErrors, unknown encodings RangeErrors', () => {
    for (const bad of [undefined, null, 12, ['a'], { a: 1 }, Symbol('s'), () => 'x']) {
        assert.throws(() => plenq.rtfToHtml(bad), TypeError);
        assert.throws(() => plenq.rtfToText(bad), TypeError);
        assert.throws(() => plenq.code128(bad), TypeError);
    }
    for (const bad of [null, 3, ['+CR'], new String('+CR')]) {
        assert.throws(() => plenq.rtfToHtml('x', bad), TypeError);
    }
    for (const bad of [null, 'utf-8', 1]) {
        assert.throws(() => plenq.rtfToHtml('x', '', bad), TypeError);
        assert.throws(() => plenq.rtfToText('x', bad), TypeError);
    }
    assert.throws(() => plenq.rtfToText('x', { encoding: 8 }), TypeError);
    assert.throws(() => plenq.rtfToText('x', { encoding: 'latin-9' }), RangeError);
    assert.equal(plenq.rtfToHtml('\\i x', undefined, {}), '<i>x</i>');
});

test('HTML5: fragments, pages, pictures and the types of the settings', () => {
    const picture = '{\\rtf1 {\\pict\\pngblip\\picw1\\pich1 89504e470d0a1a0a}x\\par}';
    assert.equal(plenq.rtfToHtml5('{\\rtf1 \\b Hi\\b0  there\\par}'),
                 plenq.rtfToHtml5(Buffer.from('{\\rtf1 \\b Hi\\b0  there\\par}')));
    assert.match(plenq.rtfToHtml5('{\\rtf1 Caf\u00e9\\par}'), /^<p>Caf\u00e9<\/p>/);
    const page = plenq.rtfToHtml5('{\\rtf1 x\\par}', { standalone: true });
    assert.match(page, /^<!DOCTYPE html>/);
    assert.ok(!plenq.rtfToHtml5('{\\rtf1 x\\par}').startsWith('<!DOCTYPE'));
    assert.match(plenq.rtfToHtml5(picture), /data:image\/png;base64,/);
    assert.doesNotMatch(plenq.rtfToHtml5(picture, { images: 'NONE' }), /data:image/);
    assert.equal(plenq.rtfToHtml5(Buffer.from('Caf\u00e9', 'utf8'), { encoding: 'utf-8' }),
                 plenq.rtfToHtml5('Caf\u00e9'));
    for (const bad of [{ standalone: 1 }, { standalone: 'yes' }, { images: true }, null, 'x']) {
        assert.throws(() => plenq.rtfToHtml5('x', bad), TypeError, JSON.stringify(bad));
    }
    assert.throws(() => plenq.rtfToHtml5('x', { images: 'files' }), RangeError);
    assert.throws(() => plenq.rtfToHtml5(7), TypeError);
    assert.throws(() => plenq.rtfToHtml5('{'.repeat(5000)), (e) => e.number === 6);
    assert.equal(cjs.rtfToHtml5('{\\rtf1 x\\par}'), plenq.rtfToHtml5('{\\rtf1 x\\par}'));
});

test('code128', () => {
    const cases = [
        ['', []],
        ['12', [204, 49, 50, 86, 206]],
        ['1234', [205, 44, 66, 114, 206]],
        ['AB', [204, 65, 66, 202, 206]],
        ['\u00e9', []],
    ];
    for (const [text, codes] of cases) {
        assert.deepEqual([...plenq.code128(text)].map((c) => c.codePointAt(0)), codes, text);
    }
});

test('a document that cannot fit in WebAssembly memory is a RangeError, and the module goes on',
     () => {
         // Zero pages that are never touched: the module refuses before copying.
         const huge = new Uint8Array(2 ** 32 - 2 ** 24);
         assert.throws(() => plenq.rtfToHtml(huge), (e) => {
             assert.ok(e instanceof RangeError);
             assert.match(e.message, /out of memory: the document does not fit/);
             return true;
         });
         assert.equal(plenq.rtfToText('{\\rtf1 still here}'), 'still here');
     });
