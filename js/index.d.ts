/** A document: Unicode text, or bytes read as Windows-1252 (or UTF-8 when asked). */
export type Document = string | Uint8Array | ArrayBufferView | ArrayBuffer;

export interface ReadSettings {
    /** How bytes are read: "windows-1252" (the default) or "utf-8". Strings are text already. */
    encoding?: 'windows-1252' | 'utf-8';
}

/** A run-time error of a conversion: 5, 6, 9, 13 or 51 with its description. */
export class ConversionError extends Error {
    readonly name: 'ConversionError';
    /** The error number, as the legacy component raised it. */
    readonly number: number;
    /** The English description of the number ("Overflow", ...). */
    readonly description: string;
}

/** Resolves once the WebAssembly module is instantiated; every call after it is synchronous. */
export const ready: Promise<Plenq>;
/** The library's version, "MAJOR.MINOR.PATCH". */
export const version: string;

/**
 * The HTML fragment of an RTF document, as the library gives it (no final line end).
 * `options` is the options string: "+CR" a line break after each <br> and </li>, "+F=N"
 * font size N left out of font tags, "-FF" no font faces, "-ESC" text not escaped.
 * @throws {ConversionError} for a conversion error; {TypeError} for an argument of the wrong
 * type; {RangeError} for an unknown encoding or a document that does not fit in memory.
 */
export function rtfToHtml(data: Document, options?: string, settings?: ReadSettings): string;

export interface Html5Settings extends ReadSettings {
    /** A complete page (<!DOCTYPE html>, <title>, a <style> block) instead of a fragment. */
    standalone?: boolean;
    /** "inline": PNG and JPEG pictures as data: URIs (the default); "none": left out. */
    images?: 'inline' | 'none';
}

/**
 * Well-formed HTML5 of an RTF document: paragraphs, headings, lists, tables, links, pictures
 * and footnotes as elements, the rest of the formatting as inline CSS.
 * @throws {ConversionError} 6 for groups nested deeper than 4096.
 */
export function rtfToHtml5(data: Document, settings?: Html5Settings): string;

/** The plain text of an RTF document: paragraphs joined by CR LF, blanks at both ends removed. */
export function rtfToText(data: Document, settings?: ReadSettings): string;

/** The Code 128 barcode-font text of `text`; empty for text the encoder does not take. */
export function code128(text: string): string;

/** The size of the module's memory and the bytes allocated in it. */
export function memoryUsage(): { total: number; used: number };

export interface Plenq {
    readonly ready: Promise<Plenq>;
    readonly version: string;
    rtfToHtml: typeof rtfToHtml;
    rtfToHtml5: typeof rtfToHtml5;
    rtfToText: typeof rtfToText;
    code128: typeof code128;
    memoryUsage: typeof memoryUsage;
    ConversionError: typeof ConversionError;
}

declare const plenq: Plenq;
export default plenq;
