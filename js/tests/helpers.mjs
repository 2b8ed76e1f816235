// What the tests share: the package as a user installs it, the native tool to compare with,
// and the documents of the repository and the shared corpus.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const shared = process.env.PLENQ_SHARED_DIR ?? path.join(repo, '..', 'shared');
export const tool = process.env.PLENQ_TOOL ?? path.join(repo, 'build', 'cli', 'plenq-zorvik');
export const version =
    fs.readFileSync(path.join(repo, 'CMakeLists.txt'), 'utf8').match(/project\(plenq_zorvik VERSION ([0-9.]+)/)[1];

// The folder where the tarball is installed (scripts/wasm-tests.sh installs it once for all
// test files); without one, this process installs it into a folder of its own.
function installedApp() {
    if (process.env.PLENQ_JS_APP) {
        return process.env.PLENQ_JS_APP;
    }
    const app = fs.mkdtempSync(path.join(os.tmpdir(), 'plenq-js-app.'));
    process.on('exit', () => fs.rmSync(app, { recursive: true, force: true }));
    const tarball = path.join(repo, 'build-wasm', `plenq-${version}.tgz`);
    execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', '--cache',
                         path.join(app, '.npm'), tarball],
                 { cwd: app, stdio: 'inherit' });
    return app;
}

export const app = installedApp();
// Both entries, resolved by the package name as a user's program resolves them.
const entry = path.join(app, 'entry.mjs');
if (!fs.existsSync(entry)) {
    fs.writeFileSync(path.join(app, 'package.json'), '{"private": true}\n');
    fs.writeFileSync(entry, "export { default } from 'plenq';\nexport * from 'plenq';\n");
}
export const esm = await import(pathToFileURL(entry));
export const plenq = esm.default;
export const cjs = createRequire(path.join(app, 'index.js'))('plenq');
await plenq.ready;

// Every file below `dir` whose name passes `keep`, in a stable order.
export function filesBelow(dir, keep = () => true) {
    if (!fs.existsSync(dir)) {
        return [];
    }
    return fs.readdirSync(dir, { recursive: true })
        .map((name) => path.join(dir, name))
        .filter((file) => fs.statSync(file).isFile() && keep(file))
        .sort();
}

export const corpus = filesBelow(path.join(shared, 'corpus'), (f) => /\.rtf$/i.test(f));

const withoutExtension = (name) => name.replace(/\.[^./]*$/, '');

// The line end that the tool writes after a result that is not empty: that of --eol for
// text; for HTML, CR LF with +CR and LF otherwise.
export function finalLineEnd(command, args) {
    const value = (name) => (args.includes(name) ? args[args.indexOf(name) + 1] : '');
    if (command === 'text') {
        return value('--eol') === 'crlf' ? '\r\n' : '\n';
    }
    return value('--options').includes('+CR') ? '\r\n' : '\n';
}

// A result of the library as the tool writes it: with `end` after it unless it is empty or
// already ends with a line feed (or a NUL).
export function asToolWrites(bytes, end) {
    const last = bytes.at(-1);
    return last === undefined || last === 0x0a || last === 0 ? bytes
                                                              : Buffer.concat([bytes, end]);
}

// The native tool's results for the documents of a folder tree (`command` html or text),
// as { results: Map(name -> Buffer), errors: Map(name -> number) }, each document by its path
// relative to the folder without its extension.
export function toolResults(command, folder, args = []) {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'plenq-js-tool.'));
    try {
        const run = spawnSync(tool, [command, ...args, '-j', '4', '--quiet', '--no-warn', '-r',
                                     '--out-dir', out, folder],
                              { encoding: 'utf8' });
        if (run.status !== 0 && run.status !== 3) {
            throw new Error(`${tool} ${command} failed (${run.status}): ${run.stderr}`);
        }
        const errors = new Map();
        for (const line of run.stderr.split('\n')) {
            const found = line.match(/^plenq-zorvik: (.*): error (\d+): /);
            if (found) {
                errors.set(withoutExtension(path.relative(folder, found[1])), Number(found[2]));
            }
        }
        const results = new Map();
        for (const file of filesBelow(out)) {
            results.set(withoutExtension(path.relative(out, file)), fs.readFileSync(file));
        }
        return { results, errors };
    } finally {
        fs.rmSync(out, { recursive: true, force: true });
    }
}

// What the package gives for `convert()`: the result as UTF-8 bytes, or the error number.
export function outcome(convert) {
    try {
        return { result: Buffer.from(convert()) };
    } catch (e) {
        if (!(e instanceof plenq.ConversionError)) {
            throw e;
        }
        return { error: e.number };
    }
}

// Compares the package with the tool on every document of `folder` (paths relative to it);
// returns the number of documents that both rejected with an error.
export function assertSameAsTool(assert, folder, names, command, convert, args = []) {
    const native = toolResults(command, folder, args);
    const end = Buffer.from(finalLineEnd(command, args));
    for (const name of names) {
        const bytes = fs.readFileSync(path.join(folder, name));
        const got = outcome(() => convert(bytes, name));
        const key = withoutExtension(name);
        if (native.errors.has(key)) {
            assert.deepStrictEqual(got, { error: native.errors.get(key) }, `${command} ${name}`);
        } else {
            assert.ok(native.results.has(key), `the tool gave nothing for ${name}`);
            assert.ok(got.result, `${command} ${name}: error ${got.error}, the tool converted it`);
            assert.ok(asToolWrites(got.result, end).equals(native.results.get(key)),
                      `${command} ${name}: the package's result differs from the tool's`);
        }
    }
    return native.errors.size;
}

// The size of documents in tests that need a large one.
export const megabyte = 1024 * 1024;
