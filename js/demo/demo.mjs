// The demo page: converts the RTF file picked or dropped with the package in ../index.mjs.
// The HTML goes into a sandboxed frame (no scripts, no forms, an origin of its own) through
// srcdoc and into the source view as text, so it is escaped once, by the DOM, and nothing in
// the document runs.
import plenq from '../index.mjs';

const $ = (id) => document.getElementById(id);
const status = $('status');
let current = null; // { name, bytes } of the last file

function show(message, failed = false) {
    status.textContent = message;
    status.classList.toggle('error', failed);
}

function convert() {
    if (current === null) {
        return;
    }
    const output = document.querySelector('input[name="output"]:checked').value;
    const settings = { encoding: $('encoding').value };
    try {
        const start = performance.now();
        const result = output === 'html'    ? plenq.rtfToHtml(current.bytes, $('options').value, settings)
                       : output === 'html5' ? plenq.rtfToHtml5(current.bytes, settings)
                                            : plenq.rtfToText(current.bytes, settings);
        const ms = performance.now() - start;
        $('source').textContent = result;
        let body = result;
        if (output === 'text') {
            // The text as the content of a <pre>, serialised (and so escaped) by the DOM.
            const pre = document.createElement('pre');
            pre.style.whiteSpace = 'pre-wrap';
            pre.textContent = result;
            body = pre.outerHTML;
        }
        $('rendered').srcdoc = `<!DOCTYPE html><meta charset="utf-8"><body>${body}</body>`;
        show(`${current.name}: ${(current.bytes.length / 1024).toFixed(1)} KB converted in ` +
             `${ms.toFixed(1)} ms (plenq ${plenq.version})`);
    } catch (e) {
        $('source').textContent = '';
        $('rendered').srcdoc = '';
        show(`${current.name}: ${e.message}`, true);
    }
}

async function open(file) {
    current = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    convert();
}

$('file').addEventListener('change', () => $('file').files[0] && open($('file').files[0]));
const drop = $('drop');
drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const file = event.dataTransfer.files[0];
    if (file) {
        open(file);
    }
});
for (const control of ['options', 'encoding']) {
    $(control).addEventListener('input', convert);
}
for (const radio of document.querySelectorAll('input[name="output"]')) {
    radio.addEventListener('change', convert);
}

plenq.ready.then(() => show(`Ready: plenq ${plenq.version}. Pick or drop an RTF file.`),
                 (e) => show(`The converter did not load: ${e.message}`, true));
