// The Node peers of the mail bench, on what mail_bench wrote: @kenjiuno/decompressrtf on the
// streams, rtf-stream-parser's de-encapsulation on the RTF, in MB of RTF per second, and the
// pipeline of @kenjiuno/msgreader, decompressrtf and rtf-stream-parser over a folder of
// messages, writing NAME.html for each.
//   node mail_peers.js rates OUT SECONDS
//   node mail_peers.js pipeline FOLDER OUTPUT
const fs = require('fs');
const path = require('path');
const iconv = require('iconv-lite');
const { decompressRTF } = require('@kenjiuno/decompressrtf');
const { deEncapsulateSync } = require('rtf-stream-parser');
const MsgReader = require('@kenjiuno/msgreader').default;

function files(folder, extension) {
    return fs.readdirSync(folder).filter((n) => n.endsWith(extension)).map((n) => path.join(folder, n));
}

function rate(seconds, bytes, work) {
    const start = process.hrtime.bigint();
    let rounds = 0;
    let elapsed = 0;
    do {
        work();
        rounds++;
        elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < seconds);
    return (bytes * rounds) / elapsed / 1e6;
}

const [mode, a, b] = process.argv.slice(2);
if (mode === 'rates') {
    const seconds = Number(b);
    const streams = files(path.join(a, 'streams'), '.lzfu').map((f) => fs.readFileSync(f));
    const rtfBytes = streams.reduce((n, s) => n + s.readUInt32LE(4), 0);
    const rtfs = files(path.join(a, 'rtf'), '.rtf').map((f) => fs.readFileSync(f));
    const encapsulatingBytes = rtfs.reduce((n, r) => n + r.length, 0);
    const d = rate(seconds, rtfBytes, () => streams.forEach((s) => decompressRTF(s)));
    const e = rate(seconds, encapsulatingBytes, () =>
        rtfs.forEach((r) => deEncapsulateSync(r, { decode: iconv.decode })));
    console.log(`decompression: ${d.toFixed(1)} MB/s of RTF`);
    console.log(`de-encapsulation: ${e.toFixed(1)} MB/s of RTF`);
} else if (mode === 'pipeline') {
    fs.mkdirSync(b, { recursive: true });
    let failed = 0;
    for (const file of files(a, '.msg')) {
        let data;
        try {
            data = new MsgReader(fs.readFileSync(file)).getFileData();
        } catch (e) {
            failed++;  // a file the reader cannot parse (the corpus holds fuzzed ones)
            continue;
        }
        let html;
        if (data.compressedRtf) {
            const rtf = Buffer.from(decompressRTF(data.compressedRtf));
            try {
                html = deEncapsulateSync(rtf, { decode: iconv.decode }).text;
            } catch (e) {
                html = rtf.toString('latin1');  // native RTF: nothing to give back
            }
        } else if (data.bodyHtml) {
            html = data.bodyHtml;
        } else {
            html = '<pre>' + (data.body || '').replace(/&/g, '&amp;').replace(/</g, '&lt;') + '</pre>';
        }
        fs.writeFileSync(path.join(b, path.basename(file, '.msg') + '.html'), html);
    }
    if (failed) {
        console.error(`${failed} messages failed`);
    }
}
