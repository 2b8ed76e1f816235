// The package gives the native tool's HTML and text, byte for byte, and its errors: on the
// shared corpus, on random documents built from the converter's own test pieces, and on the
// fuzz programs' seeds and findings.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { assertSameAsTool, corpus, filesBelow, plenq, repo, shared, tool } from './helpers.mjs';

const kOptions = ['', '+CR', '-FF', '+F=3', '-ESC+CR'];
const kCompoundFile = Buffer.from('d0cf11e0a1b11ae1', 'hex');

const folder = path.join(shared, 'corpus');
// Outside CI a checkout may have no shared corpus beside it (PLENQ_SHARED_DIR names another).
const noCorpus = !fs.existsSync(folder) && process.env.CI !== 'true' && `no corpus in ${folder}`;

test('every corpus document gives the HTML, HTML5 and text of the tool', { skip: noCorpus }, () => {
    const names = corpus.map((file) => path.relative(folder, file));
    assert.ok(names.length > 250, `only ${names.length} corpus documents in ${folder}`);
    assert.ok(names.some((name) => name.startsWith('_nonrtf')));
    for (const options of ['', '+CR-FF']) {
        assertSameAsTool(assert, folder, names, 'html', (bytes) => plenq.rtfToHtml(bytes, options),
                         ['--options', options]);
    }
    assertSameAsTool(assert, folder, names, 'text', (bytes) => plenq.rtfToText(bytes),
                     ['--eol', 'crlf']);
    assertSameAsTool(assert, folder, names, 'html5', (bytes) => plenq.rtfToHtml5(bytes));
    assertSameAsTool(assert, folder, names, 'html5',
                     (bytes) => plenq.rtfToHtml5(bytes, { images: 'none' }), ['--images', 'none']);
});

// The pieces of the converter's random documents, read from its test so that both stay one.
function randomPieces() {
    const source =
        fs.readFileSync(path.join(repo, 'tests/robustness/random_documents_test.cpp'), 'utf8');
    const table = source.slice(source.indexOf('kPieces[] = {'), source.indexOf('};'));
    const unescape = (literal) => literal.replace(
        /\\(U[0-9a-fA-F]{8}|u[0-9a-fA-F]{4}|.)/g, (_, e) => {
            if (e.length > 1) {
                return String.fromCodePoint(parseInt(e.slice(1), 16));
            }
            return { r: '\r', n: '\n', t: '\t' }[e] ?? e;
        });
    return [...table.matchAll(/u"((?:[^"\\]|\\.)*)"/g)].map((m) => unescape(m[1]));
}

// A small deterministic generator (xorshift32), so that a failure can be found again.
function randomSource(seed) {
    let state = seed >>> 0;
    return (limit) => {
        state ^= state << 13;
        state ^= state >>> 17;
        state ^= state << 5;
        return (state >>> 0) % limit;
    };
}

test('random documents give the HTML, HTML5, text and errors of the tool, as text and bytes', () => {
    const pieces = randomPieces();
    assert.ok(pieces.length > 50 && pieces.includes('\\pict') && pieces.includes('\u{1F600}'));
    const next = randomSource(20270104);
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'plenq-js-random.'));
    let errors = 0;
    try {
        kOptions.forEach((options, set) => {
            const folder = path.join(work, String(set));
            fs.mkdirSync(folder);
            const names = [];
            for (let i = 0; i < 500; ++i) {
                let document = i % 3 === 0 ? '{\\rtf1 ' : '';
                for (let n = next(81); n > 0; --n) {
                    document += pieces[next(pieces.length)];
                }
                if (i % 3 === 0) {
                    document += '}';
                }
                names.push(`${i}.rtf`);
                fs.writeFileSync(path.join(folder, names.at(-1)), document);
            }
            const text = (bytes) => bytes.toString('utf8');
            // The same document as a string and as UTF-8 bytes read as Windows-1252.
            errors += assertSameAsTool(assert, folder, names, 'html',
                             (bytes) => plenq.rtfToHtml(text(bytes), options),
                             ['--options', options, '--encoding', 'utf-8']);
            assertSameAsTool(assert, folder, names, 'html',
                             (bytes) => plenq.rtfToHtml(bytes, options), ['--options', options]);
            if (set === 0) {
                assertSameAsTool(assert, folder, names, 'text',
                                 (bytes) => plenq.rtfToText(text(bytes)),
                                 ['--eol', 'crlf', '--encoding', 'utf-8']);
                assertSameAsTool(assert, folder, names, 'text', (bytes) => plenq.rtfToText(bytes),
                                 ['--eol', 'crlf']);
                assertSameAsTool(assert, folder, names, 'html5',
                                 (bytes) => plenq.rtfToHtml5(text(bytes)), ['--encoding', 'utf-8']);
                assertSameAsTool(assert, folder, names, 'html5', (bytes) => plenq.rtfToHtml5(bytes));
            }
        });
    } finally {
        fs.rmSync(work, { recursive: true, force: true });
    }
    // Some of them fail, and fail alike.
    assert.ok(errors > 0);
});

test('the fuzz programs\' seeds and findings convert as the tool converts them', () => {
    const inputs = [...filesBelow(path.join(repo, 'fuzz', 'seeds')),
                    ...filesBelow(path.join(repo, 'tests', 'fuzz', 'findings'))];
    assert.ok(inputs.length > 0);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'plenq-js-fuzz.'));
    try {
        // The tool reads Outlook messages and compressed RTF as mail; the library, and so the
        // package, reads every input as RTF.
        const mail = (file) => {
            const head = fs.readFileSync(file).subarray(0, 12);
            return head.subarray(0, 8).equals(kCompoundFile) ||
                   ['LZFu', 'MELA'].includes(head.subarray(8).toString('latin1'));
        };
        const names = inputs.filter((file) => !mail(file)).map((file) => {
            const name = `${path.relative(repo, file).replaceAll(path.sep, '_')}.rtf`;
            fs.copyFileSync(file, path.join(folder, name));
            return name;
        });
        assertSameAsTool(assert, folder, names, 'html', (bytes) => plenq.rtfToHtml(bytes));
        assertSameAsTool(assert, folder, names, 'html',
                         (bytes) => plenq.rtfToHtml(bytes, '', { encoding: 'utf-8' }),
                         ['--encoding', 'utf-8']);
        assertSameAsTool(assert, folder, names, 'text', (bytes) => plenq.rtfToText(bytes),
                         ['--eol', 'crlf']);
        assertSameAsTool(assert, folder, names, 'html5', (bytes) => plenq.rtfToHtml5(bytes));
    } finally {
        fs.rmSync(folder, { recursive: true, force: true });
    }
    // The encoder's seeds that a command line can carry.
    for (const file of filesBelow(path.join(repo, 'fuzz', 'seeds', 'code128'))) {
        const text = fs.readFileSync(file, 'utf8');
        if (text.includes('\0') || text.includes('\uFFFD')) {
            continue;
        }
        const native = spawnSync(tool, ['code128', '--', text], { encoding: 'utf8' });
        assert.equal(native.status, 0, native.stderr);
        assert.equal(plenq.code128(text), native.stdout.replace(/\n$/, ''), file);
    }
});
