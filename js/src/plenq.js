// The body of both entries (index.mjs, index.cjs): the package's API over the WebAssembly
// module. scripts/build-wasm.sh puts the loader of each entry after it.

const kEncodings = new Map([
    ['windows-1252', 0],
    ['cp1252', 0],
    ['utf-8', 1],
    ['utf8', 1],
]);
const kUtf8 = 1;
const kOutOfMemory = 7;
const kInternalError = 51;
// WebAssembly addresses 4 GB; more is never asked for.
const kMemoryLimit = 4 * 1024 * 1024 * 1024;

/** A run-time error of a conversion, with the number and description of the library's table. */
class ConversionError extends Error {
    constructor(number, description) {
        super(`error ${number}: ${description}`);
        this.name = 'ConversionError';
        this.number = number;
        this.description = description;
    }
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let utf16Decoder = null;
let wasm = null; // the instance's exports, once ready
let heap = new Uint8Array(0);

// The bytes of the module's memory; a new view after the memory has grown.
function memoryBytes() {
    if (heap.buffer !== wasm.memory.buffer) {
        heap = new Uint8Array(wasm.memory.buffer);
    }
    return heap;
}

function outOfMemory(what) {
    const inUse = Math.round(wasm.memory.buffer.byteLength / 1048576);
    return new RangeError(
        `plenq: out of memory: ${what} does not fit in the module's memory (${inUse} MB ` +
            'taken, of the 4096 MB that WebAssembly can address)');
}

function allocate(size, what) {
    const pointer = size < kMemoryLimit ? wasm.malloc(size) >>> 0 : 0;
    if (pointer === 0) {
        throw outOfMemory(what);
    }
    return pointer;
}

// The UTF-8 length of text[from..]; a lone surrogate becomes U+FFFD, three bytes.
function utf8Length(text, from) {
    let length = 0;
    for (let i = from; i < text.length; ++i) {
        const unit = text.charCodeAt(i);
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length &&
                   (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

// Text as UTF-8 in a block of the module's memory, with a NUL after it: { pointer, size }.
// Mostly ASCII text takes one pass; otherwise the rest is measured and encoded into a block of
// the exact size.
function copyText(text, what) {
    let capacity = text.length + 1;
    let pointer = allocate(capacity, what);
    let { read, written } = encoder.encodeInto(text,
                                               memoryBytes().subarray(pointer, pointer + capacity - 1));
    if (read < text.length) {
        capacity = written + utf8Length(text, read) + 1;
        const grown = capacity < kMemoryLimit ? wasm.realloc(pointer, capacity) >>> 0 : 0;
        if (grown === 0) {
            wasm.free(pointer);
            throw outOfMemory(what);
        }
        pointer = grown;
        written += encoder.encodeInto(text.slice(read),
                                      memoryBytes().subarray(pointer + written, pointer + capacity - 1))
                       .written;
    }
    memoryBytes()[pointer + written] = 0;
    return { pointer, size: written };
}

function copyBytes(bytes, what) {
    const pointer = allocate(bytes.length + 1, what);
    memoryBytes().set(bytes, pointer);
    return { pointer, size: bytes.length };
}

function typeName(value) {
    if (value === null) {
        return 'null';
    }
    return typeof value === 'object' ? value.constructor?.name ?? 'object' : typeof value;
}

function checkReady(name) {
    if (wasm === null) {
        throw new Error(`plenq.${name}: the module is not loaded yet; await plenq.ready first`);
    }
}

// The encoding of bytes: Windows-1252 unless the settings name UTF-8.
function encodingOf(settings, name) {
    if (settings === undefined) {
        return 0;
    }
    if (settings === null || typeof settings !== 'object') {
        throw new TypeError(`plenq.${name}: the settings must be an object, not ${typeName(settings)}`);
    }
    const { encoding } = settings;
    if (encoding === undefined) {
        return 0;
    }
    if (typeof encoding !== 'string') {
        throw new TypeError(`plenq.${name}: encoding must be a string, not ${typeName(encoding)}`);
    }
    const value = kEncodings.get(encoding.toLowerCase());
    if (value === undefined) {
        throw new RangeError(
            `plenq.${name}: encoding must be "windows-1252" or "utf-8", not "${encoding}"`);
    }
    return value;
}

// The document in the module's memory: { pointer, size, encoding }. A string is Unicode text;
// bytes (a Uint8Array, Buffer, any other view or an ArrayBuffer) are read in `encoding`, and a
// UTF-8 byte order mark is skipped as a UTF-8 reader does.
function copyDocument(data, encoding, name) {
    if (typeof data === 'string') {
        return { ...copyText(data, 'the document'), encoding: kUtf8 };
    }
    let bytes;
    if (data instanceof Uint8Array) {
        bytes = data;
    } else if (ArrayBuffer.isView(data)) {
        bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    } else if (data instanceof ArrayBuffer) {
        bytes = new Uint8Array(data);
    } else {
        throw new TypeError(
            `plenq.${name}: the document must be a string or bytes (Uint8Array, Buffer), not ` +
            typeName(data));
    }
    if (encoding === kUtf8 && bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb &&
        bytes[2] === 0xbf) {
        bytes = bytes.subarray(3);
    }
    return { ...copyBytes(bytes, 'the document'), encoding };
}

function readCString(pointer) {
    const bytes = memoryBytes();
    const end = bytes.indexOf(0, pointer);
    return decoder.decode(bytes.subarray(pointer, end));
}

// Runs one call of the module, whose inputs `blocks` it releases afterwards, and returns its
// result as a string or throws its error.
function call(blocks, run) {
    const stack = wasm.stackSave();
    let result;
    try {
        result = run() >>> 0;
    } catch (e) {
        if (!(e instanceof WebAssembly.RuntimeError)) {
            throw e;
        }
        // A trap unwound the module's own stack without restoring it.
        wasm.stackRestore(stack);
        throw new ConversionError(kInternalError, `Internal error (${e.message})`);
    } finally {
        for (const block of blocks) {
            wasm.free(block.pointer);
        }
    }
    const [data, size, number, message, utf16] = new Uint32Array(wasm.memory.buffer, result, 5);
    if (number !== 0) {
        const description = readCString(message);
        if (number === kOutOfMemory) {
            throw outOfMemory('the result');
        }
        throw new ConversionError(number, description);
    }
    try {
        return utf16 ? decodeUtf16(data, size) : decoder.decode(memoryBytes().subarray(data, data + size));
    } catch (e) {
        throw new RangeError(
            `plenq: the result (${size} characters) is longer than the longest string that ` +
            `this JavaScript engine makes (${e.message})`);
    } finally {
        wasm.plenq_free(data);
    }
}

// A string of `units` UTF-16 code units at `pointer`: Node's buffers copy them as they are,
// where TextDecoder checks each one.
function decodeUtf16(pointer, units) {
    if (typeof globalThis.Buffer === 'function') {
        return globalThis.Buffer.from(wasm.memory.buffer, pointer, units * 2).toString('utf16le');
    }
    utf16Decoder ??= new TextDecoder('utf-16le');
    return utf16Decoder.decode(memoryBytes().subarray(pointer, pointer + units * 2));
}

/**
 * The HTML fragment of an RTF document. `options` is the legacy options string ("+CR",
 * "+F=N", "-FF", "-ESC"); `settings.encoding` ("windows-1252" or "utf-8") says how bytes are
 * read.
 */
function rtfToHtml(data, options = '', settings = undefined) {
    checkReady('rtfToHtml');
    if (typeof options !== 'string') {
        throw new TypeError(`plenq.rtfToHtml: options must be a string, not ${typeName(options)}`);
    }
    const encoding = encodingOf(settings, 'rtfToHtml');
    const document = copyDocument(data, encoding, 'rtfToHtml');
    let markers;
    try {
        markers = copyText(options, 'the options');
    } catch (e) {
        wasm.free(document.pointer);
        throw e;
    }
    return call([document, markers],
                () => wasm.plenq_wasm_rtf_to_html(document.pointer, document.size,
                                                  document.encoding, markers.pointer));
}

const kHtml5Standalone = 1;
const kHtml5NoImages = 2;

/**
 * Well-formed HTML5 of an RTF document: a fragment, or with `standalone` a complete page.
 * `images` is "inline" (PNG and JPEG pictures as data: URIs, the default) or "none".
 */
function rtfToHtml5(data, settings = undefined) {
    checkReady('rtfToHtml5');
    const encoding = encodingOf(settings, 'rtfToHtml5');
    const { standalone = false, images = 'inline' } = settings ?? {};
    if (typeof standalone !== 'boolean') {
        throw new TypeError(
            `plenq.rtfToHtml5: standalone must be a boolean, not ${typeName(standalone)}`);
    }
    if (typeof images !== 'string') {
        throw new TypeError(`plenq.rtfToHtml5: images must be a string, not ${typeName(images)}`);
    }
    const kind = images.toLowerCase();
    if (kind !== 'inline' && kind !== 'none') {
        throw new RangeError(`plenq.rtfToHtml5: images must be "inline" or "none", not "${images}"`);
    }
    const flags = (standalone ? kHtml5Standalone : 0) | (kind === 'none' ? kHtml5NoImages : 0);
    const document = copyDocument(data, encoding, 'rtfToHtml5');
    return call([document], () => wasm.plenq_wasm_rtf_to_html5(document.pointer, document.size,
                                                               document.encoding, flags));
}

/** The plain text of an RTF document: paragraphs joined by CR LF, spaces at both ends removed. */
function rtfToText(data, settings = undefined) {
    checkReady('rtfToText');
    const document = copyDocument(data, encodingOf(settings, 'rtfToText'), 'rtfToText');
    return call([document], () => wasm.plenq_wasm_rtf_to_text(document.pointer, document.size,
                                                              document.encoding));
}

/** The Code 128 barcode-font text of `text` (empty for text the encoder does not take). */
function code128(text) {
    checkReady('code128');
    if (typeof text !== 'string') {
        throw new TypeError(`plenq.code128: the text must be a string, not ${typeName(text)}`);
    }
    const block = copyText(text, 'the text');
    return call([block], () => wasm.plenq_wasm_code128(block.pointer, block.size));
}

/** The size of the module's memory and the bytes allocated in it, for watching a process. */
function memoryUsage() {
    checkReady('memoryUsage');
    return { total: wasm.memory.buffer.byteLength, used: wasm.plenq_wasm_heap_in_use() >>> 0 };
}

const plenq = {
    ready: null,
    version: '@PLENQ_VERSION@',
    rtfToHtml,
    rtfToHtml5,
    rtfToText,
    code128,
    memoryUsage,
    ConversionError,
};

// The imports of the module: its memory grows by itself (the views follow it), and it ends the
// process only when something in it aborts, which the calls report as a trap.
const kImports = {
    env: {
        emscripten_notify_memory_growth() {},
    },
    wasi_snapshot_preview1: {
        proc_exit(code) {
            throw new WebAssembly.RuntimeError(`the module ended with status ${code}`);
        },
    },
};

function start(instance) {
    const exports = instance.exports;
    exports._initialize();
    wasm = exports;
    const version = readCString(exports.plenq_version() >>> 0);
    if (version !== plenq.version) {
        wasm = null;
        throw new Error(`plenq: plenq.wasm is version ${version}, the package ${plenq.version}`);
    }
    return plenq;
}
