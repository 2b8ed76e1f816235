
// The CommonJS entry: plenq.wasm beside this file, compiled and instantiated as the package
// is required, so that plenq.ready has resolved before the first call.
plenq.ready = Promise.resolve(
    start(new WebAssembly.Instance(
        new WebAssembly.Module(require('node:fs').readFileSync(require('node:path').join(
            __dirname, 'plenq.wasm'))),
        kImports)));

// `import plenq from "plenq"` where a bundler or TypeScript maps it onto this entry.
plenq.default = plenq;
module.exports = plenq;
