// The C interface as the package's JavaScript calls it: each call leaves its result, size and
// error in one block of the module's memory, which the caller reads and then releases with
// plenq_free().
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <emscripten/emscripten.h>
#include <plenq/plenq.h>
#include <wasm_simd128.h>

typedef struct plenq_wasm_result {
    char* data;   // UTF-8, or UTF-16 code units when `utf16` is set
    size_t size;  // in bytes, or in code units of UTF-16
    plenq_error error;
    int utf16;
} plenq_wasm_result;

// One block serves every call: the module is single-threaded and no call re-enters it.
static plenq_wasm_result result;

static int HasNonAscii(const unsigned char* bytes, size_t size) {
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        if (wasm_i8x16_bitmask(wasm_v128_load(bytes + i)) != 0) {
            return 1;
        }
    }
    for (; i < size; ++i) {
        if (bytes[i] >= 0x80) {
            return 1;
        }
    }
    return 0;
}

// The length of the UTF-8 sequence that starts with `lead`.
static size_t SequenceLength(unsigned lead) {
    return lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// JavaScript engines make a string of ASCII or of UTF-16 at the speed of a copy, but decode
// other UTF-8 several times slower than this loop: a result with any other character is
// handed over as UTF-16. Without the memory for it the result stays UTF-8.
static void HandOverAsUtf16(void) {
    const unsigned char* in = (const unsigned char*)result.data;
    const size_t size = result.size;
    if (in == NULL || !HasNonAscii(in, size)) {
        return;
    }
    // Never more code units than bytes.
    uint16_t* out = malloc(size * sizeof(uint16_t) + sizeof(uint16_t));
    if (out == NULL) {
        return;
    }
    size_t i = 0;
    size_t n = 0;
    while (i < size) {
        while (i + 16 <= size) {
            const v128_t block = wasm_v128_load(in + i);
            if (wasm_i8x16_bitmask(block) != 0) {
                break;
            }
            wasm_v128_store(out + n, wasm_u16x8_extend_low_u8x16(block));
            wasm_v128_store(out + n + 8, wasm_u16x8_extend_high_u8x16(block));
            i += 16;
            n += 16;
        }
        if (i == size) {
            break;
        }
        const unsigned lead = in[i];
        const size_t length = SequenceLength(lead);
        if (i + length > size) {
            // The library writes only whole sequences; a cut one would be a fault.
            out[n++] = 0xfffd;
            break;
        }
        uint32_t c = lead;
        if (length == 2) {
            c = ((lead & 0x1fu) << 6) | (in[i + 1] & 0x3fu);
        } else if (length == 3) {
            c = ((lead & 0x0fu) << 12) | ((in[i + 1] & 0x3fu) << 6) | (in[i + 2] & 0x3fu);
        } else if (length == 4) {
            c = ((lead & 0x07u) << 18) | ((in[i + 1] & 0x3fu) << 12) | ((in[i + 2] & 0x3fu) << 6) |
                (in[i + 3] & 0x3fu);
        }
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            out[n++] = (uint16_t)(0xd800 + (c >> 10));
            out[n++] = (uint16_t)(0xdc00 + (c & 0x3ff));
        } else {
            out[n++] = (uint16_t)c;
        }
    }
    plenq_free(result.data);
    result.data = (char*)out;
    result.size = n;
    result.utf16 = 1;
}

static plenq_wasm_result* Finish(void) {
    result.utf16 = 0;
    if (result.error.number == 0) {
        HandOverAsUtf16();
    }
    return &result;
}

EMSCRIPTEN_KEEPALIVE plenq_wasm_result* plenq_wasm_rtf_to_html(const char* rtf, size_t rtf_size,
                                                               int encoding, const char* options) {
    plenq_rtf_to_html(rtf, rtf_size, encoding, options, &result.data, &result.size, &result.error);
    return Finish();
}

EMSCRIPTEN_KEEPALIVE plenq_wasm_result* plenq_wasm_rtf_to_html5(const char* rtf, size_t rtf_size,
                                                                int encoding, int flags) {
    plenq_rtf_to_html5(rtf, rtf_size, encoding, flags, &result.data, &result.size, &result.error);
    return Finish();
}

EMSCRIPTEN_KEEPALIVE plenq_wasm_result* plenq_wasm_rtf_to_text(const char* rtf, size_t rtf_size,
                                                               int encoding) {
    plenq_rtf_to_text(rtf, rtf_size, encoding, &result.data, &result.size, &result.error);
    return Finish();
}

EMSCRIPTEN_KEEPALIVE plenq_wasm_result* plenq_wasm_code128(const char* text, size_t text_size) {
    plenq_code128(text, text_size, &result.data, &result.size, &result.error);
    return Finish();
}

// Bytes allocated and not yet released: what a caller watches to see that calls leave nothing.
EMSCRIPTEN_KEEPALIVE size_t plenq_wasm_heap_in_use(void) {
    return mallinfo().uordblks;
}
