// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// Mail archives: the compressed RTF that Outlook and Exchange keep message bodies in (LZFu,
// or stored uncompressed as MELA), the HTML or plain text that such RTF encapsulates
// (\fromhtml1, \fromtext), and the body of an Outlook message file (.msg, a compound file).
// Every function works on the bytes in memory, in time linear in their size, and may be
// called from any number of threads at once. Faults of the data raise FormatError.
#ifndef PLENQ_MAIL_H
#define PLENQ_MAIL_H

#include <string>
#include <string_view>
#include <vector>

#include <plenq/error.h>
#include <plenq/export.h>

namespace plenq {

// A fault of the data (a wrong header field, a corrupt stream or compound file): error 5,
// kInvalidProcedureCall, whose what() names the fault, e.g. "compressed RTF: CRC is
// 0x00000000, the data gives 0x1C2B3F7E".
class PLENQ_API FormatError : public RunTimeError {
  public:
    explicit FormatError(std::string message);
    ~FormatError() override;
    const char* what() const noexcept override;

  private:
    std::string message_;
};

// ---- compressed RTF ----

// True when `data` starts with the 16-byte header of a compressed RTF stream (the LZFu or
// MELA mark in its place).
PLENQ_API bool IsCompressedRtf(std::string_view data) noexcept;

// The RTF of a compressed RTF stream. The header's sizes (COMPSIZE and RAWSIZE), its mark and
// its CRC are checked and a mismatch raises FormatError naming the field; with `lenient` they
// are not, and the data is taken as far as it goes (real streams carry such quirks). A
// corrupt stream (cut short, a reference to bytes never written) raises FormatError either way.
PLENQ_API std::string DecompressRtf(std::string_view stream, bool lenient = false);

// `rtf` as an LZFu stream with a valid header, which DecompressRtf gives back exactly.
PLENQ_API std::string CompressRtf(std::string_view rtf);

// ---- encapsulated HTML and text ----

enum class Encapsulation { kNone, kHtml, kText };

// Which content the RTF document encapsulates (\fromhtml1 or \fromtext among its first ten
// control words and groups).
PLENQ_API Encapsulation FindEncapsulation(std::string_view rtf) noexcept;

struct Deencapsulated {
    Encapsulation kind = Encapsulation::kNone;
    std::string content;  // the HTML or text as UTF-8, as the document holds it; empty for kNone
};

// The HTML or text that an RTF document encapsulates; kind kNone (and nothing read) when it
// encapsulates nothing. Never fails.
PLENQ_API Deencapsulated Deencapsulate(std::string_view rtf);

// ---- Outlook messages ----

// True when `data` starts with the signature of a compound file.
PLENQ_API bool IsCompoundFile(std::string_view data) noexcept;

// Where a message's body came from.
enum class BodyKind {
    kNone,              // the message has no body
    kEncapsulatedHtml,  // compressed RTF encapsulating HTML: `html`, and `rtf`
    kEncapsulatedText,  // compressed RTF encapsulating text: `text` (unless PR_BODY), `rtf`
    kRtf,               // compressed RTF of its own (native RTF): `rtf`
    kHtml,              // PR_HTML: `html`
    kText,              // PR_BODY alone: `text`
};

struct MessageBody {
    std::string subject;  // UTF-8
    BodyKind kind = BodyKind::kNone;
    std::string html;  // UTF-8: the encapsulated HTML or PR_HTML
    // UTF-8: PR_BODY where the message has it, else the encapsulated text, else the plain
    // text of the RTF.
    std::string text;
    std::string rtf;                    // the decompressed RTF, as its bytes
    std::vector<MessageBody> embedded;  // the attached messages, when asked for
};

struct MessageOptions {
    bool embedded = false;  // read attached messages too (to any depth, within limits)
    bool lenient = false;   // take a compressed RTF body despite a header fault
    // Only `text` (and the subject) is wanted: of a message with PR_BODY, the compressed RTF
    // and PR_HTML are not read (`kind` is then kText and `rtf` and `html` stay empty), so that
    // a fault of the RTF cannot keep its text from being read.
    bool textOnly = false;
};

// The body of an Outlook message file. Raises FormatError when the compound file is corrupt,
// is not a message or its compressed RTF is.
PLENQ_API MessageBody ReadMessage(std::string_view file, const MessageOptions& options = {});

// "html", "text", "rtf", "pr_html", "pr_body" or "none".
PLENQ_API const char* BodyKindName(BodyKind kind) noexcept;

}  // namespace plenq

#endif
