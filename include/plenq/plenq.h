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

/* Flags of plenq_rtf_to_html5, or-ed together. */
#define PLENQ_HTML5_STANDALONE 1 /* a complete page (<!DOCTYPE html>, <title>, <style>) */
#define PLENQ_HTML5_NO_IMAGES 2  /* pictures left out instead of PNG and JPEG data: URIs */

/* RTF to well-formed HTML5: a fragment, or a page with PLENQ_HTML5_STANDALONE. `flags` is 0
 * or PLENQ_HTML5_* values or-ed together (others fail with 5). Groups nested deeper than 4096
 * fail with 6 (overflow). */
PLENQ_API int plenq_rtf_to_html5(const char* rtf, size_t rtf_size, int encoding, int flags,
                                 char** html, size_t* html_size, plenq_error* error);

/* RTF to plain text (paragraphs joined by CR LF, spaces at both ends removed). */
PLENQ_API int plenq_rtf_to_text(const char* rtf, size_t rtf_size, int encoding, char** text,
                                size_t* text_size, plenq_error* error);

/* The Code 128 barcode-font text of UTF-8 `text` (empty for empty or invalid input). */
PLENQ_API int plenq_code128(const char* text, size_t text_size, char** result, size_t* result_size,
                            plenq_error* error);

/* ---- mail archives ----
 * Faults of the data (a wrong header field, a corrupt compressed stream or compound file) are
 * error 5; `error->message` then names the fault ("compressed RTF: CRC is 0x00000000, the
 * data gives 0x1C2B3F7E"), in storage of the calling thread that stays valid until its next
 * call of this library. */

/* Flags of plenq_decompress_rtf and plenq_read_msg. */
#define PLENQ_LENIENT 1  /* take compressed RTF despite header faults (sizes, mark, CRC) */
#define PLENQ_EMBEDDED 2 /* plenq_read_msg: read attached messages too */

/* The RTF of a compressed RTF stream (LZFu or MELA), its header checked unless PLENQ_LENIENT. */
PLENQ_API int plenq_decompress_rtf(const char* stream, size_t stream_size, int flags, char** rtf,
                                   size_t* rtf_size, plenq_error* error);

/* `rtf` as an LZFu stream with a valid header. */
PLENQ_API int plenq_compress_rtf(const char* rtf, size_t rtf_size, char** stream,
                                 size_t* stream_size, plenq_error* error);

/* What an RTF document encapsulates. */
typedef enum plenq_encapsulation {
    PLENQ_ENCAPSULATES_NOTHING = 0,
    PLENQ_ENCAPSULATES_HTML = 1, /* \fromhtml1 */
    PLENQ_ENCAPSULATES_TEXT = 2  /* \fromtext */
} plenq_encapsulation;

/* The HTML or text (UTF-8) that an RTF document encapsulates, and its kind in `kind`; for a
 * document that encapsulates nothing, kind PLENQ_ENCAPSULATES_NOTHING and an empty result. */
PLENQ_API int plenq_deencapsulate(const char* rtf, size_t rtf_size, int* kind, char** content,
                                  size_t* content_size, plenq_error* error);

/* Where a message's body came from. */
typedef enum plenq_body_kind {
    PLENQ_BODY_NONE = 0,
    PLENQ_BODY_ENCAPSULATED_HTML = 1, /* compressed RTF encapsulating HTML: html, rtf */
    PLENQ_BODY_ENCAPSULATED_TEXT = 2, /* compressed RTF encapsulating text: rtf */
    PLENQ_BODY_RTF = 3,               /* native compressed RTF: rtf */
    PLENQ_BODY_HTML = 4,              /* PR_HTML: html */
    PLENQ_BODY_TEXT = 5               /* PR_BODY alone: text */
} plenq_body_kind;

/* The body of an Outlook message. Strings are NUL-terminated UTF-8 (rtf holds the RTF's own
 * bytes), never NULL; `text` is PR_BODY, else the encapsulated text, else the RTF's or HTML's
 * plain text. */
typedef struct plenq_message {
    int kind; /* plenq_body_kind */
    char* subject;
    char* html;
    size_t html_size;
    char* text;
    size_t text_size;
    char* rtf;
    size_t rtf_size;
    struct plenq_message* embedded; /* attached messages (PLENQ_EMBEDDED), an array */
    size_t embedded_count;
} plenq_message;

/* Reads an Outlook message file (its bytes). Release the result with plenq_free_message(). */
PLENQ_API int plenq_read_msg(const char* file, size_t file_size, int flags, plenq_message** message,
                             plenq_error* error);

/* Releases a result of plenq_read_msg; NULL is allowed. */
PLENQ_API void plenq_free_message(plenq_message* message);

/* Releases a result of the functions above; NULL is allowed. */
PLENQ_API void plenq_free(char* buffer);

/* The library's version, "MAJOR.MINOR.PATCH". */
PLENQ_API const char* plenq_version(void);

#ifdef __cplusplus
}
#endif

#endif
