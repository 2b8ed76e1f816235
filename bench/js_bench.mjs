// Times the package's rtfToHtml and rtfToText in this process beside the native tool (a whole
// process on one thread, its output to /dev/null) and @iarna/rtf-to-html, medians of runs
// taken in turn, and prints MB/s and the ratios. Run by bench/js-bench.sh from a folder where
// both packages are installed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { parseArgs } from 'node:util';

import plenq from 'plenq';

const require = createRequire(import.meta.url);
const iarna = require('@iarna/rtf-to-html');
const { values, positionals } = parseArgs({
    options: { runs: { type: 'string', default: '5' }, tool: { type: 'string' } },
    allowPositionals: true,
});
const runs = Number(values.runs);
await plenq.ready;

const median = (times) => {
    const sorted = [...times].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

function timeTool(command, file) {
    const out = fs.openSync('/dev/null', 'w');
    const start = process.hrtime.bigint();
    const run = spawnSync(values.tool, [command, '-j', '1', file], { stdio: ['ignore', out, 'pipe'] });
    const elapsed = seconds(start);
    fs.closeSync(out);
    if (run.status !== 0) {
        throw new Error(`${values.tool} ${command} ${file}: ${run.stderr}`);
    }
    return elapsed;
}

function timeCall(convert) {
    const start = process.hrtime.bigint();
    convert();
    return seconds(start);
}

function timeIarna(text) {
    return new Promise((resolve, reject) => {
        const start = process.hrtime.bigint();
        iarna.fromString(text, (error) => (error ? reject(error) : resolve(seconds(start))));
    });
}

console.log(`plenq ${plenq.version} in Node.js ${process.version}; medians of ${runs} runs ` +
            '(@iarna/rtf-to-html on 5 MB only, the documents already in memory for the packages)');
console.log(['document', 'program', 'MB/s', 'ms/MB', 'x tool', 'x @iarna'].map((h, i) =>
    i < 2 ? h.padEnd(i ? 30 : 9) : h.padStart(9)).join(' '));
for (const file of positionals) {
    const bytes = fs.readFileSync(file);
    const text = bytes.toString('latin1');
    const mb = bytes.length / 1048576;
    const programs = [
        ['plenq-zorvik html -j 1', () => timeTool('html', file)],
        ['plenq.rtfToHtml(bytes)', () => timeCall(() => plenq.rtfToHtml(bytes))],
        ['plenq.rtfToHtml(string)', () => timeCall(() => plenq.rtfToHtml(text))],
        ['plenq-zorvik text -j 1', () => timeTool('text', file)],
        ['plenq.rtfToText(bytes)', () => timeCall(() => plenq.rtfToText(bytes))],
    ];
    if (mb < 10) {
        programs.push(['@iarna/rtf-to-html', () => timeIarna(text)]);
    }
    // One run of each first: the engine compiles the module's hot code at full speed only
    // once it has run.
    for (const [, run] of programs) {
        await run();
    }
    const times = programs.map(() => []);
    for (let i = 0; i < runs; ++i) {
        for (const [p, [, run]] of programs.entries()) {
            times[p].push(await run());
        }
    }
    const medians = times.map(median);
    const toolOf = (name) => medians[programs.findIndex(([n]) => n === `plenq-zorvik ${name} -j 1`)];
    const iarnaAt = programs.findIndex(([n]) => n.startsWith('@iarna'));
    for (const [p, [name]] of programs.entries()) {
        const t = medians[p];
        const tool = toolOf(name.includes('Text') || name.includes('text') ? 'text' : 'html');
        const row = [
            `${Math.round(mb)} MB`.padEnd(9), name.padEnd(30), (mb / t).toFixed(1).padStart(9),
            (1000 * t / mb).toFixed(2).padStart(9), `${(tool / t).toFixed(2)}x`.padStart(9),
            (iarnaAt >= 0 ? `${(medians[iarnaAt] / t).toFixed(1)}x` : '').padStart(9),
        ];
        console.log(row.join(' '));
    }
}
