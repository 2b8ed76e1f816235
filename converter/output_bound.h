// How long the HTML of a document can be: at most kMaxHtmlPerRtfCharacter characters (UTF-16
// units) per character of the RTF text, whatever the document and the options.
//
// Why. The HTML is text, breaks and the tags of codes. Every code reaches the open list from
// the queue once; its opening tag is written at most once (a pending code only ever becomes
// active) and its closing tag at most once (the codes closed before a run of text are removed
// in the same reconciliation, the others are closed by the final assembly). So the tags come
// to at most the opening and the closing tag of every code ever queued, and codes are queued
// by words:
//   - a run of text queues at most one code of each of the 9 tags (the font check queues the
//     font, and the codes closed only for the nesting are queued unless their tag is queued);
//   - a switch-off or a list item's text marker queues again, of each tag, the innermost live
//     code inside (RequeueCodes): at most 8 codes, or 9 and the list item for the marker;
//   - any other control word queues at most one code.
// The longest pair of tags is the font's: "<font face=...>" with a face of at most
// kMaxFaceLength characters, each written as at most 6 ("&quot;"), a colour of "#" and three
// components of at most 8 hexadecimal digits, a one-digit size, then "</font>": 248. With the
// alignment table (59), the list item and its line break (11), superscript and subscript (11
// each) and bold, italic, underline and strike-through (7 each), one code of each tag is 368.
//
// Per character of the document, then: a run of text writes at most 5 for each of its
// characters ("&amp;") and is at least one character long, 368 + 5. Every other word is
// longer than its share: a switch-off is 3 characters for 361; "\'99" is 4 and its reply
// ("\super TM\nosupersub") queues 1 + 9 + 16 codes and writes "TM", 1097 in all; the replies
// of the other escapes and of the words that stand for characters are runs of text of at most
// 10 characters for words of at least 2 ("\~" gives "&nbsp;"); blanks write at most 6 per
// character ("&nbsp;"), and a paragraph end "<br>" and a line break for its 4.
#pragma once

#include <cstddef>

namespace plenq::converter {

// Face names are cut to this many characters when the font table is read: the length that
// Windows keeps for a face (LF_FACESIZE, 32 with the terminator).
constexpr size_t kMaxFaceLength = 31;

constexpr size_t kMaxHtmlPerRtfCharacter = 373;

}  // namespace plenq::converter
