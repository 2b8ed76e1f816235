#include "converter/char_entities.h"

#include <string>

#include "common/text_encoding.h"

namespace plenq::converter {

namespace {
// Replies by Windows-1252 code: HTML named references for A0 to FF, the punctuation and
// letters of 80 to 9F, and a few special replies. Codes without a reply stay empty.
constexpr std::u16string_view kReplies[256] = {
    /* 00 */ u"&nbsp;",
    /* 01 */ {},
    /* 02 */ {},
    /* 03 */ {},
    /* 04 */ {},
    /* 05 */ {},
    /* 06 */ {},
    /* 07 */ {},
    /* 08 */ {},
    /* 09 */ {},
    /* 0a */ {},
    /* 0b */ {},
    /* 0c */ {},
    /* 0d */ {},
    /* 0e */ {},
    /* 0f */ {},
    /* 10 */ {},
    /* 11 */ {},
    /* 12 */ {},
    /* 13 */ {},
    /* 14 */ {},
    /* 15 */ {},
    /* 16 */ {},
    /* 17 */ {},
    /* 18 */ {},
    /* 19 */ {},
    /* 1a */ {},
    /* 1b */ {},
    /* 1c */ {},
    /* 1d */ {},
    /* 1e */ {},
    /* 1f */ {},
    /* 20 */ {},
    /* 21 */ {},
    /* 22 */ {},
    /* 23 */ {},
    /* 24 */ {},
    /* 25 */ {},
    /* 26 */ {},
    /* 27 */ {},
    /* 28 */ {},
    /* 29 */ {},
    /* 2a */ {},
    /* 2b */ {},
    /* 2c */ {},
    /* 2d */ {},
    /* 2e */ {},
    /* 2f */ {},
    /* 30 */ {},
    /* 31 */ {},
    /* 32 */ {},
    /* 33 */ {},
    /* 34 */ {},
    /* 35 */ {},
    /* 36 */ {},
    /* 37 */ {},
    /* 38 */ {},
    /* 39 */ {},
    /* 3a */ {},
    /* 3b */ {},
    /* 3c */ {},
    /* 3d */ {},
    /* 3e */ {},
    /* 3f */ {},
    /* 40 */ {},
    /* 41 */ {},
    /* 42 */ {},
    /* 43 */ {},
    /* 44 */ {},
    /* 45 */ {},
    /* 46 */ {},
    /* 47 */ {},
    /* 48 */ {},
    /* 49 */ {},
    /* 4a */ {},
    /* 4b */ {},
    /* 4c */ {},
    /* 4d */ {},
    /* 4e */ {},
    /* 4f */ {},
    /* 50 */ {},
    /* 51 */ {},
    /* 52 */ {},
    /* 53 */ {},
    /* 54 */ {},
    /* 55 */ {},
    /* 56 */ {},
    /* 57 */ {},
    /* 58 */ {},
    /* 59 */ {},
    /* 5a */ {},
    /* 5b */ {},
    /* 5c */ {},
    /* 5d */ {},
    /* 5e */ {},
    /* 5f */ {},
    /* 60 */ {},
    /* 61 */ {},
    /* 62 */ {},
    /* 63 */ {},
    /* 64 */ {},
    /* 65 */ {},
    /* 66 */ {},
    /* 67 */ {},
    /* 68 */ {},
    /* 69 */ {},
    /* 6a */ {},
    /* 6b */ {},
    /* 6c */ {},
    /* 6d */ {},
    /* 6e */ {},
    /* 6f */ {},
    /* 70 */ {},
    /* 71 */ {},
    /* 72 */ {},
    /* 73 */ {},
    /* 74 */ {},
    /* 75 */ {},
    /* 76 */ {},
    /* 77 */ {},
    /* 78 */ {},
    /* 79 */ {},
    /* 7a */ {},
    /* 7b */ {},
    /* 7c */ {},
    /* 7d */ {},
    /* 7e */ {},
    /* 7f */ {},
    /* 80 */ u"&euro;",
    /* 81 */ {},
    /* 82 */ u"&sbquo;",
    /* 83 */ u"&fnof;",
    /* 84 */ u"&bdquo;",
    /* 85 */ u"...",
    /* 86 */ u"&dagger;",
    /* 87 */ u"&Dagger;",
    /* 88 */ u"&circ;",
    /* 89 */ u"&permil;",
    /* 8a */ u"&Scaron;",
    /* 8b */ u"&lsaquo;",
    /* 8c */ u"&OElig;",
    /* 8d */ {},
    /* 8e */ u"&#381;",
    /* 8f */ {},
    /* 90 */ {},
    /* 91 */ u"&lsquo;",
    /* 92 */ u"&rsquo;",
    /* 93 */ u"&ldquo;",
    /* 94 */ u"&rdquo;",
    /* 95 */ u"&bull;",
    /* 96 */ u"&ndash;",
    /* 97 */ u"&mdash;",
    /* 98 */ u"&tilde;",
    /* 99 */ u"<rtf>:\\super TM\\nosupersub",
    /* 9a */ u"\u0161",
    /* 9b */ u"&rsaquo;",
    /* 9c */ u"&oelig;",
    /* 9d */ {},
    /* 9e */ u"\u017E",
    /* 9f */ u"&Yuml;",
    /* a0 */ u"&nbsp;",
    /* a1 */ u"&iexcl;",
    /* a2 */ u"&cent;",
    /* a3 */ u"&pound;",
    /* a4 */ u"&curren;",
    /* a5 */ u"&yen;",
    /* a6 */ u"&brvbar;",
    /* a7 */ u"&sect;",
    /* a8 */ u"&uml;",
    /* a9 */ u"&copy;",
    /* aa */ u"&ordf;",
    /* ab */ u"&laquo;",
    /* ac */ u"&not;",
    /* ad */ u"&shy;",
    /* ae */ u"&reg;",
    /* af */ u"&macr;",
    /* b0 */ u"&deg;",
    /* b1 */ u"&plusmn;",
    /* b2 */ u"&sup2;",
    /* b3 */ u"&sup3;",
    /* b4 */ u"&acute;",
    /* b5 */ u"&micro;",
    /* b6 */ u"&para;",
    /* b7 */ u"&middot;",
    /* b8 */ u"&cedil;",
    /* b9 */ u"&sup1;",
    /* ba */ u"&ordm;",
    /* bb */ u"&raquo;",
    /* bc */ u"&frac14;",
    /* bd */ u"&frac12;",
    /* be */ u"&frac34;",
    /* bf */ u"&iquest;",
    /* c0 */ u"&Agrave;",
    /* c1 */ u"&Aacute;",
    /* c2 */ u"&Acirc;",
    /* c3 */ u"&Atilde;",
    /* c4 */ u"&Auml;",
    /* c5 */ u"&Aring;",
    /* c6 */ u"&AElig;",
    /* c7 */ u"&Ccedil;",
    /* c8 */ u"&Egrave;",
    /* c9 */ u"&Eacute;",
    /* ca */ u"&Ecirc;",
    /* cb */ u"&Euml;",
    /* cc */ u"&Igrave;",
    /* cd */ u"&Iacute;",
    /* ce */ u"&Icirc;",
    /* cf */ u"&Iuml;",
    /* d0 */ u"&ETH;",
    /* d1 */ u"&Ntilde;",
    /* d2 */ u"&Ograve;",
    /* d3 */ u"&Oacute;",
    /* d4 */ u"&Ocirc;",
    /* d5 */ u"&Otilde;",
    /* d6 */ u"&Ouml;",
    /* d7 */ u"&times;",
    /* d8 */ u"&Oslash;",
    /* d9 */ u"&Ugrave;",
    /* da */ u"&Uacute;",
    /* db */ u"&Ucirc;",
    /* dc */ u"&Uuml;",
    /* dd */ u"&Yacute;",
    /* de */ u"&THORN;",
    /* df */ u"&szlig;",
    /* e0 */ u"&agrave;",
    /* e1 */ u"&aacute;",
    /* e2 */ u"&acirc;",
    /* e3 */ u"&atilde;",
    /* e4 */ u"&auml;",
    /* e5 */ u"&aring;",
    /* e6 */ u"&aelig;",
    /* e7 */ u"&ccedil;",
    /* e8 */ u"&egrave;",
    /* e9 */ u"&eacute;",
    /* ea */ u"&ecirc;",
    /* eb */ u"&euml;",
    /* ec */ u"&igrave;",
    /* ed */ u"&iacute;",
    /* ee */ u"&icirc;",
    /* ef */ u"&iuml;",
    /* f0 */ u"&eth;",
    /* f1 */ u"&ntilde;",
    /* f2 */ u"&ograve;",
    /* f3 */ u"&oacute;",
    /* f4 */ u"&ocirc;",
    /* f5 */ u"&otilde;",
    /* f6 */ u"&ouml;",
    /* f7 */ u"&divide;",
    /* f8 */ u"&oslash;",
    /* f9 */ u"&ugrave;",
    /* fa */ u"&uacute;",
    /* fb */ u"&ucirc;",
    /* fc */ u"&uuml;",
    /* fd */ u"&yacute;",
    /* fe */ u"&thorn;",
    /* ff */ u"&yuml;",
};

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// The same replies as Windows-1252 bytes, for the byte form of the converter.
struct ByteReplies {
    std::string text[256];
    ByteReplies() {
        for (int code = 0; code < 256; ++code) {
            for (char16_t c : kReplies[code]) {
                text[code].push_back(c < 0x80 ? static_cast<char>(c)
                                              : static_cast<char>(Windows1252Byte(c)));
            }
        }
    }
};

template <class Unit>
int CodeOf(View<Unit> code) {
    if (code.size() != 2) {
        return -1;
    }
    const int hi = HexValue(static_cast<char16_t>(Code(code[0])));
    const int lo = HexValue(static_cast<char16_t>(Code(code[1])));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The replies with their forms, by code.
template <class Unit>
struct Replies {
    CharReply<Unit> reply[256];
    template <class Texts>
    explicit Replies(const Texts& texts) {
        for (int code = 0; code < 256; ++code) {
            CharReply<Unit>& r = reply[code];
            r.text = View<Unit>(texts[code]);
            bool ascii = true;
            for (Unit u : r.text) {
                const uint32_t c = Code(u);
                ascii = ascii && c < 0x80;
                r.joinsTextRun = r.joinsTextRun && c != '\\' && c != '{' && c != '}' && c != ' ';
            }
            r.form = r.text.empty()                        ? ReplyForm::kNone
                     : StartsWith(r.text, kRtfReplyPrefix) ? ReplyForm::kRtf
                     : ascii                               ? ReplyForm::kMarkup
                                                           : ReplyForm::kMixed;
        }
    }
};

const ByteReplies& TheByteReplies() {
    static const ByteReplies replies;
    return replies;
}

}  // namespace

template <>
CharReply<char16_t> GetCharReply(View<char16_t> code) {
    static const Replies<char16_t> replies(kReplies);
    const int c = CodeOf(code);
    return c < 0 ? CharReply<char16_t>() : replies.reply[c];
}

template <>
CharReply<char> GetCharReply(View<char> code) {
    static const Replies<char> replies(TheByteReplies().text);
    const int c = CodeOf(code);
    return c < 0 ? CharReply<char>() : replies.reply[c];
}

template <>
View<char16_t> GetCharEntity(View<char16_t> code) {
    const int c = CodeOf(code);
    return c < 0 ? View<char16_t>() : kReplies[c];
}

template <>
View<char> GetCharEntity(View<char> code) {
    const int c = CodeOf(code);
    return c < 0 ? View<char>() : View<char>(TheByteReplies().text[c]);
}

}  // namespace plenq::converter
