
// The ES module entry, for Node.js and for browsers: plenq.wasm beside this file, read from
// the file system under Node.js (whose fetch takes no file URL) and fetched elsewhere.
const wasmUrl = new URL('./plenq.wasm', import.meta.url);

async function compileModule() {
    if (wasmUrl.protocol === 'file:' && globalThis.process?.versions?.node) {
        const { readFile } = await import('node:fs/promises');
        return WebAssembly.compile(await readFile(wasmUrl));
    }
    const response = await fetch(wasmUrl);
    if (!response.ok) {
        throw new Error(`plenq: ${wasmUrl} could not be loaded: ${response.status}`);
    }
    // Compiled while it arrives when the server labels it as WebAssembly.
    if (WebAssembly.compileStreaming &&
        response.headers.get('content-type')?.startsWith('application/wasm')) {
        return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
}

plenq.ready = compileModule()
    .then((module) => WebAssembly.instantiate(module, kImports))
    .then(start);

export default plenq;
export const { ready, version } = plenq;
export { rtfToHtml, rtfToHtml5, rtfToText, code128, memoryUsage, ConversionError };
