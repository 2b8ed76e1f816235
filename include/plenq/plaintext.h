// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// Plain text of RTF documents: the text a rich-edit control shows for the document, with
// paragraphs joined by CR LF and the spaces at both ends removed (tabs and line breaks at
// the ends stay). On Windows the platform's rich-edit control reads the document; elsewhere
// the library's own reader does. Input that does not start like RTF ("{\rtf") is taken as
// plain text. Never fails for any input; any number of threads may extract at once.
#ifndef PLENQ_PLAINTEXT_H
#define PLENQ_PLAINTEXT_H

#include <string>
#include <string_view>

#include <plenq/export.h>
#include <plenq/sink.h>

namespace plenq {

// RTF document bytes as Windows-1252; the text as UTF-8.
PLENQ_API std::string ExtractPlainText(std::string_view rtf_bytes);

// RTF document as UTF-8 text; the text as UTF-8.
PLENQ_API std::string ExtractPlainTextFromUtf8(std::string_view rtf_utf8);

// The text of ExtractPlainText (or of ExtractPlainTextFromUtf8) handed to `sink` in pieces as
// the reader finishes them (see plenq/sink.h), so that the whole text is never held at once;
// on Windows, where the control reads the document, in one piece.
PLENQ_API void ExtractPlainText(std::string_view rtf_bytes, Sink& sink);
PLENQ_API void ExtractPlainTextFromUtf8(std::string_view rtf_utf8, Sink& sink);

// UTF-16 text in and out, the way the automation server's RTF_TO_TXT takes it.
PLENQ_API std::u16string ExtractPlainText(std::u16string_view strRTF);

}  // namespace plenq

#endif
