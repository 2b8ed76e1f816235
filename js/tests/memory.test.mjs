// Memory: calls leave nothing allocated behind, and a document of 200 MB converts to the
// tool's results.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { asToolWrites, finalLineEnd, megabyte, plenq, tool } from './helpers.mjs';

test('100,000 calls of every kind leave the module\'s memory as it was', () => {
    const document = '{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}' +
        '\\f0\\fs20 \\b Caf\\\'e9\\b0 \\cf1 \u4e2d & more\\par\\qc centred\\par}';
    const bytes = Buffer.from(document, 'latin1');
    const calls = [
        () => plenq.rtfToHtml(document, '+CR'),
        () => plenq.rtfToHtml(bytes),
        () => plenq.rtfToText(bytes, { encoding: 'utf-8' }),
        () => plenq.rtfToHtml5(document, { standalone: true }),
        () => plenq.code128('AB1234'),
        () => plenq.rtfToHtml(document, '+F=40000'),
        () => plenq.rtfToHtml('{\\colortbl;\\red\\green\\blue;}x'),
        () => plenq.rtfToText(12),
    ];
    const run = (count) => {
        for (let i = 0; i < count; ++i) {
            try {
                calls[i % calls.length]();
            } catch (e) {
                if (!(e instanceof plenq.ConversionError || e instanceof TypeError)) {
                    throw e;
                }
            }
        }
    };
    run(1000);
    const before = plenq.memoryUsage();
    run(100000);
    const after = plenq.memoryUsage();
    assert.equal(after.used, before.used);
    assert.equal(after.total, before.total);
});

// A Word-like document of `size` bytes: paragraphs with fonts, colours, sizes, escapes and
// Unicode characters.
function largeDocument(size) {
    const head = '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss ' +
        'Arial;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n';
    const paragraphs = [
        '\\pard\\f0\\fs24 Dear customer, the order \\b 4711\\b0  was sent on \\i Monday\\i0 .\\par\n',
        '\\pard\\qc\\f1\\fs32\\cf1 Caf\\\'e9 \\u8364? 12 & <tags>\\cf0\\par\n',
        '{\\pntext\\f1 \\\'b7\\tab}\\pard\\fi-360\\li720 item with \\ul underline\\ulnone\\par\n',
        '\\pard\\f0\\fs20 \\cf2 blue\\cf0  text, \\super 2\\nosupersub  and a tab\\tab here.\\par\n',
    ];
    const block = Buffer.from(paragraphs.join('').repeat(64), 'latin1');
    const out = Buffer.alloc(size);
    let at = out.write(head, 'latin1');
    while (at + block.length + 1 < size) {
        at += block.copy(out, at);
    }
    at += out.write('}', at, 'latin1');
    return out.subarray(0, at);
}

const sha256 = (data) => createHash('sha256').update(data).digest('hex');

test('a document of 200 MB gives the HTML and the text of the tool', () => {
    const document = largeDocument(200 * megabyte);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'plenq-js-large.'));
    try {
        const file = path.join(folder, 'large.rtf');
        fs.writeFileSync(file, document);
        for (const [command, convert, args] of [
                 ['html', () => plenq.rtfToHtml(document, '+CR'), ['--options', '+CR']],
                 ['text', () => plenq.rtfToText(document), ['--eol', 'crlf']],
             ]) {
            const output = path.join(folder, `large.${command}`);
            const native = spawnSync(tool, [command, ...args, '-o', output, file]);
            assert.equal(native.status, 0, String(native.stderr));
            const result = convert();
            assert.ok(result.length > 50 * megabyte, `${command}: ${result.length} characters`);
            const written = asToolWrites(Buffer.from(result), Buffer.from(finalLineEnd(command, args)));
            assert.equal(sha256(written), sha256(fs.readFileSync(output)), command);
        }
    } finally {
        fs.rmSync(folder, { recursive: true, force: true });
    }
    // The memory has grown to what the document needed and still serves small ones.
    assert.ok(plenq.memoryUsage().total > 200 * megabyte);
    assert.equal(plenq.rtfToHtml('\\b x'), '<b>x</b>');
});
