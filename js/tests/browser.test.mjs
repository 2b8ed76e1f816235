// The ES module entry in Chromium, headless: a page imports the installed package by its path
// and converts every corpus document, and its dumped DOM holds the digests of the results,
// which must be those of the native tool's outputs.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { app, corpus, shared, toolResults } from './helpers.mjs';

function findChromium() {
    for (const name of [process.env.PLENQ_CHROMIUM, 'chromium', 'chromium-browser']) {
        try {
            if (name) {
                return execFileSync('sh', ['-c', `command -v "${name}"`]).toString().trim();
            }
        } catch {
            // not installed under this name
        }
    }
    return null;
}

const chromium = findChromium();
// CI installs chromium (scripts/setup.sh --wasm), so there it must be found.
const skip = chromium === null && process.env.CI !== 'true' && 'chromium is not installed';
const corpusFolder = path.join(shared, 'corpus');

const kPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>plenq in a browser</title></head>
<body><pre id="results">waiting</pre>
<script type="module">
import plenq from '/package/index.mjs';
const hex = async (text) => [...new Uint8Array(await crypto.subtle.digest(
    'SHA-256', new TextEncoder().encode(text)))].map((b) => b.toString(16).padStart(2, '0')).join('');
const lines = [];
try {
    await plenq.ready;
    lines.push('version ' + plenq.version);
    const names = await (await fetch('/names.json')).json();
    for (const [i, name] of names.entries()) {
        const bytes = new Uint8Array(await (await fetch('/corpus/' + name)).arrayBuffer());
        for (const [kind, convert, end] of [['html', () => plenq.rtfToHtml(bytes), '\\n'],
                                            ['html5', () => plenq.rtfToHtml5(bytes), '\\n'],
                                            ['text', () => plenq.rtfToText(bytes), '\\r\\n']]) {
            try {
                // Digested as the tool writes it: with a line end after it unless it is
                // empty or ends with a line feed (or a NUL).
                const result = convert();
                const written = /(^|[\\n\\0])$/.test(result) ? result : result + end;
                lines.push(i + ' ' + kind + ' ' + await hex(written));
            } catch (e) {
                lines.push(i + ' ' + kind + ' error ' + e.number);
            }
        }
    }
    lines.push('string ' + plenq.rtfToHtml('{\\\\rtf1 \\\\b Caf\\u00e9}'));
} catch (e) {
    lines.push('failed ' + e);
}
document.getElementById('results').textContent = lines.join('\\n') + '\\ndone';
</script></body></html>`;

// Serves the page, the installed package and the corpus on a port of the loopback interface.
function serve(names) {
    const types = { '.mjs': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json' };
    const server = http.createServer((request, response) => {
        const url = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        let body = null;
        if (url === '/') {
            body = kPage;
        } else if (url === '/names.json') {
            body = JSON.stringify(names);
        } else {
            const [, root, rest] = url.match(/^\/(package|corpus)\/(.*)$/) ?? [];
            const base = root === 'package' ? path.join(app, 'node_modules', 'plenq') : corpusFolder;
            const file = root && path.join(base, rest);
            if (file && file.startsWith(base + path.sep) && fs.existsSync(file)) {
                body = fs.readFileSync(file);
            }
        }
        if (body === null) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'content-type': types[path.extname(url)] ?? 'text/html' });
        response.end(body);
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function dumpDom(url) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'plenq-js-chromium.'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  `--user-data-dir=${profile}`, '--virtual-time-budget=60000', '--dump-dom', url];
    if (process.getuid?.() === 0) {
        args.unshift('--no-sandbox');
    }
    return new Promise((resolve, reject) => {
        const child = spawn(chromium, args, { stdio: ['ignore', 'pipe', 'pipe'] });
        const out = [];
        const err = [];
        child.stdout.on('data', (d) => out.push(d));
        child.stderr.on('data', (d) => err.push(d));
        child.on('error', reject);
        child.on('close', (code) => {
            fs.rmSync(profile, { recursive: true, force: true });
            if (code !== 0) {
                reject(new Error(`chromium ended with ${code}: ${Buffer.concat(err)}`));
            } else {
                resolve(Buffer.concat(out).toString('utf8'));
            }
        });
    });
}

const sha256 = (data) => createHash('sha256').update(data).digest('hex');

test('Chromium converts every corpus document to HTML, HTML5 and text as the tool does', { skip }, async () => {
    const names = corpus.map((file) => path.relative(corpusFolder, file));
    assert.ok(names.length > 0, `no corpus in ${corpusFolder}`);
    const server = await serve(names);
    let dom;
    try {
        dom = await dumpDom(`http://127.0.0.1:${server.address().port}/`);
    } finally {
        server.close();
    }
    const lines = dom.match(/<pre id="results">([^]*?)<\/pre>/)?.[1].split('\n') ?? [dom];
    assert.equal(lines.at(-1), 'done', lines.join('\n'));
    assert.match(lines[0], /^version \d+\.\d+\.\d+$/);
    assert.equal(lines.at(-2), 'string &lt;b&gt;Caf\u00e9&lt;/b&gt;');
    const native = {
        html: toolResults('html', corpusFolder),
        html5: toolResults('html5', corpusFolder),
        text: toolResults('text', corpusFolder, ['--eol', 'crlf']),
    };
    const got = new Map(lines.slice(1, -2).map((line) => {
        const [i, kind, ...rest] = line.split(' ');
        return [`${i} ${kind}`, rest.join(' ')];
    }));
    for (const [i, name] of names.entries()) {
        const key = name.replace(/\.[^./]*$/, '');
        for (const kind of ['html', 'html5', 'text']) {
            const { results, errors } = native[kind];
            const expected = errors.has(key) ? `error ${errors.get(key)}` : sha256(results.get(key));
            assert.equal(got.get(`${i} ${kind}`), expected, `${kind} ${name}`);
        }
    }
});
