/* SPDX-License-Identifier: MIT
 * Copyright (c) 2026 the plenq_zorvik developers
 *
 * The C interface of the plenq library, for C and for other languages' foreign-function
 * interfaces (Python ctypes or cffi, Go cgo, C# P/Invoke, ...).
 *
 * Every function returns 0 on success or an error number (the run-time error numbers of the
 * C++ interface: 5 invalid argument, 6 overflow, 7 out of memory, 9, 13, 51 internal error)
 * and, when `error` is not NULL, fills it in. No exception or signal crosses this interface.
 * Results are NUL-terminated UTF-8 buffers that the library allocates and the caller releases
 * with plenq_free(); on failure the result pointer is set to NULL. Every function may be
 * called from any number of threads at once.
 */
#ifndef PLENQ_PLENQ_H
#define PLENQ_PLENQ_H

#include <stddef.h>

#include <plenq/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How the bytes of an RTF document are read (the `encoding` arguments below). */
typedef enum plenq_encoding {
    PLENQ_WINDOWS_1252 = 0, /* as an RTF file written by a Windows program */
    PLENQ_UTF8 = 1          /* UTF-8 text; malformed sequences read as U+FFFD */
} plenq_encoding;

typedef struct plenq_error {
    int number;          /* 0 on success */
    const char* message; /* English description in static storage, "" on success */
} plenq_error;

/* RTF to an HTML fragment. `options` is the options string ("+CR", "+F=<digits>", "-FF",
 * "-ESC"; NULL or "" for none). `rtf` may be NULL when `rtf_size` is 0. `html_size`, when not
 * NULL, receives the length of the result without its final NUL. */
PLENQ_API int plenq_rtf_to_html(const char* rtf, size_t rtf_size, int encoding, const char* options,
                                char** html, size_t* html_size, plenq_error* error);

/* RTF to plain text (paragraphs joined by CR LF, spaces at both ends removed). */
PLENQ_API int plenq_rtf_to_text(const char* rtf, size_t rtf_size, int encoding, char** text,
                                size_t* text_size, plenq_error* error);

/* The Code 128 barcode-font text of UTF-8 `text` (empty for empty or invalid input). */
PLENQ_API int plenq_code128(const char* text, size_t text_size, char** result, size_t* result_size,
                            plenq_error* error);

/* Releases a result of the functions above; NULL is allowed. */
PLENQ_API void plenq_free(char* buffer);

/* The library's version, "MAJOR.MINOR.PATCH". */
PLENQ_API const char* plenq_version(void);

#ifdef __cplusplus
}
#endif

#endif
