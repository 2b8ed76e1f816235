/*
 * Supplies the fixed table of small RTF samples for the comparison with the control. Each name
 * becomes part of a report label and of a file name, gen-NAME.rtf, so names must be unique and
 * valid in file names. The bytes are written to that file unchanged.
 */
#include "generated_documents.h"

// Built at the first call and kept until the program ends, so the reference and the views into the
// literals stay valid.
const std::vector<GeneratedDocument>& GeneratedDocuments() {
    // Raw literals keep RTF backslashes as they are. The samples with real line breaks or tabs use
    // ordinary literals, where \r, \n and \t are C++ escapes.
    static const std::vector<GeneratedDocument> documents = {
        {"par", R"({\rtf1\ansi one\par two\par three})"},
        {"par-final", R"({\rtf1\ansi one\par two\par})"},
        {"par-double-final", R"({\rtf1\ansi one\par\par})"},
        {"line", R"({\rtf1\ansi one\line two})"},
        {"tab", R"({\rtf1\ansi a\tab b})"},
        {"hex-1252", R"({\rtf1\ansi caf\'e9 \'80 \'93q\'94})"},
        {"hex-1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})"},
        {"hex-fcharset",
         R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset204 X;}{\f2\fcharset161 Y;}}\f1 \'cf\f2 \'e1\f0 \'e9})"},
        {"unicode", R"({\rtf1\ansi \u8364? \u-3913? \uc2\u955 xy z{\uc0\u956}w})"},
        {"unicode-scope", R"({\rtf1\ansi{\uc3 a}\u8364?b})"},
        {"symbols",
         R"({\rtf1\ansi a\~b\_c\-d\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})"},
        {"escapes", R"({\rtf1\ansi \{\}\\ x})"},
        {"destinations",
         R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}{\stylesheet{\s0 Normal;}}{\info{\title T}}{\*\generator G;}Body})"},
        {"field",
         R"({\rtf1\ansi see {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}} end})"},
        {"header", R"({\rtf1\ansi{\header head}{\footer foot}body})"},
        {"hidden", R"({\rtf1\ansi a{\v hidden}b})"},
        {"bin", R"({\rtf1\ansi a{\*\blob\bin3 }}}b})"},
        {"pict", R"({\rtf1\ansi a{\pict\pngblip 0102}b})"},
        {"spaces", R"({\rtf1\ansi   two  spaces  })"},
        {"page-sect", R"({\rtf1\ansi a\page b\sect c})"},
        {"table", R"({\rtf1\ansi\trowd\cellx1000\cellx2000 a\cell b\cell\row after})"},
        {"literal-breaks", "{\\rtf1\\ansi a\r\nb\nc\rd\te}"},
        {"plain", "not rtf\r\nsecond\nthird"},
        {"empty", ""},
    };
    return documents;
}
