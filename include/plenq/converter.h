// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// RTF to HTML fragment.
//
// The fragment holds text, <b> <i> <u> <s> <sup> <sub> and <font> elements, one-cell tables for
// centred and right-aligned paragraphs, <li> items, <br> breaks and HTML character references;
// it has no document or body element. Every function converts on the calling thread (or on
// threads of its own, see HtmlOptions::threads) with state of its own, so any number of
// threads may convert at once. Failures raise plenq::RunTimeError (numbers 5, 6, 9, 13), with
// no partial result.
#ifndef PLENQ_CONVERTER_H
#define PLENQ_CONVERTER_H

#include <cstdint>
#include <string>
#include <string_view>

#include <plenq/error.h>
#include <plenq/export.h>
#include <plenq/sink.h>

namespace plenq {

// What the legacy options string says with markers ("+CR", "+F=<digits>", "-FF", "-ESC").
struct HtmlOptions {
    // "+CR": a CR LF after every <br> and every </li> written before text.
    bool line_breaks = false;
    // "+F=N": font sizes equal to this are left out of font tags; 0 leaves every size in.
    // 0 to 32767; a larger number fails with error 6 (Overflow), a negative one with error 5.
    int default_font_size = 0;
    // "-FF" clears it: font numbers are not turned into face attributes.
    bool font_faces = true;
    // "-ESC" clears it: "&", "<" and ">" of the document text are written as they are instead
    // of as character references, so the text may carry markup of its own.
    bool escape_text = true;
    // Most threads one large document is converted on; 0 means one per processor core.
    // The result is the same for every number.
    unsigned threads = 1;
};

// The options that a legacy options string asks for: each marker anywhere in the text,
// case-sensitive, anything else ignored; "+F=" takes the digits right after its first
// occurrence. Raises RunTimeError(6) when that number exceeds 32767.
PLENQ_API HtmlOptions ParseHtmlOptions(std::string_view legacy_options);

// RTF document bytes as Windows-1252 (how an RTF file written by a Windows program reads);
// the HTML as UTF-8.
PLENQ_API std::string ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options = {});
// The same with the options as the legacy options string (UTF-8).
PLENQ_API std::string ConvertRtfToHtml(std::string_view rtf_bytes, std::string_view legacy_options);

// RTF document as UTF-8 text (for example pasted from a modern editor); the HTML as UTF-8.
// Malformed UTF-8 sequences read as U+FFFD.
PLENQ_API std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8,
                                               const HtmlOptions& options = {});
PLENQ_API std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8,
                                               std::string_view legacy_options);

// The HTML of ConvertRtfToHtml handed to `sink` in pieces as they become final (a megabyte or
// so each; see plenq/sink.h), so that little of the HTML is held at once. Nothing reaches the
// sink when the conversion fails: a document whose text could still raise an error (a control
// word with a number that overflows) is converted whole first and handed out in one piece.
PLENQ_API void ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options, Sink& sink);
// The same for a UTF-8 document: in pieces where the document is ASCII, in one piece
// otherwise.
PLENQ_API void ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options,
                                        Sink& sink);

// UTF-16 text in and out, the way the automation server's RTF_TO_HTML takes it.
// `strOptions` is the legacy options string. The document is read where it is, never copied.
PLENQ_API std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view strOptions);

// The HTML written into a file, without holding it whole: converted like ConvertRtfToHtml
// (ConvertRtfToHtmlFromUtf8) and written into the open file descriptor `fd` (on Windows one of
// the C runtime's, opened in binary mode) from its current offset on, leaving the offset after
// the HTML. Into a regular file the pieces of a large document are written by the converting
// threads at once, each at its place as soon as it is final; into other files (pipes,
// terminals, devices) in order. Returns the number of bytes written. Raises RunTimeError as
// the conversion does, and std::system_error when writing fails. A document whose conversion
// fails with RunTimeError writes nothing; a conversion stopped otherwise (an error writing,
// no memory) may leave part of the HTML: write into a temporary file, as the forms with a
// path do.
PLENQ_API uint64_t ConvertRtfToHtmlFile(std::string_view rtf_bytes, const HtmlOptions& options,
                                        int fd);
PLENQ_API uint64_t ConvertRtfToHtmlFromUtf8File(std::string_view rtf_utf8,
                                                const HtmlOptions& options, int fd);
// The same into the file `path` (UTF-8): the HTML goes into a new temporary file in the same
// folder, renamed to `path` (replacing a file of that name; through a symbolic link, the file
// it names) once all of it is written. When anything fails the temporary file is removed and
// `path` is left as it was; a failure to write raises std::system_error.
PLENQ_API uint64_t ConvertRtfToHtmlFile(std::string_view rtf_bytes, const HtmlOptions& options,
                                        const std::string& path);
PLENQ_API uint64_t ConvertRtfToHtmlFromUtf8File(std::string_view rtf_utf8,
                                                const HtmlOptions& options,
                                                const std::string& path);

}  // namespace plenq

#endif
