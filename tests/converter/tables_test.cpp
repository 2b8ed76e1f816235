// Colour and font tables, read from the header before the body is interpreted.
#include <string>

#include "conversion.h"

namespace plenq::test {
namespace {

TEST(ColorTable, Entries) {
    ExpectConversions({
        {R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf1 a\cf2 b)",
         R"(<font color="#FF0000">a</font><font color="#0000FF">b</font>)"},
        // The entry before the first ";" is colour 0, never stored, even with values.
        {R"({\colortbl\red1\green2\blue3;\red255\green0\blue0;}\cf1 a)",
         R"(<font color="#FF0000">a</font>)"},
        {R"({\colortbl;\red0\green9\blue16;\red255\green16\blue9;}\cf1 a\cf2 b)",
         R"(<font color="#000910">a</font><font color="#FF1009">b</font>)"},
        // Three digits at most; a value above 255 takes three hexadecimal digits.
        {R"({\colortbl;\red256\green0\blue0;}\cf1 a)", R"(<font color="#1000000">a</font>)"},
        {R"({\colortbl;\red1234\green0\blue0;}\cf1 a)", R"(<font color="#7B0000">a</font>)"},
        {R"({\colortbl;\red+5\green0\blue0;}\cf1 a)", R"(<font color="#050000">a</font>)"},
        // Tables without entries: the colour stays unset, the font code still opens.
        {R"({\colortbl;}\cf1 a)", "a</font>"},
        {R"({\colortbl}\cf1 a)", "a</font>"},
        {R"({\colortbl\red255\green0\blue0}\cf1 a)", "a</font>"},
        // Entries without "\red" are not counted, so later colours move down.
        {R"({\colortbl;;\red255\green0\blue0;}\cf2 a\cf1 b)",
         R"(a</font><font color="#FF0000">b</font>)"},
        // Colours past the first ";}" are not read.
        {R"({\colortbl;\red255\green0\blue0;{x;}\red0\green255\blue0;}\cf2 a)", "a</font>"},
        // A colour number outside the table keeps the colour in force.
        {R"({\colortbl;\red255\green0\blue0;}\cf1 a\cf7 b)",
         R"(<font color="#FF0000">a<font color="#FF0000">b</font></font>)"},
        {R"({\colortbl;\red255\green0\blue0;}\cf-1 a)", "a</font>"},
    });
}

TEST(ColorTable, MalformedEntries) {
    ExpectErrors({
        {R"({\colortbl;\redx\green0\blue0;}x)", 13},
        {R"({\colortbl;\red;\green0\blue0;}x)", 13},
        {R"({\colortbl;\red\green0\blue0;}x)", 13},
        {R"({\colortbl;\red1\green\blue0;}x)", 13},
        // "\red" without "\green": the green value is read at the start of the group text.
        {R"({\colortbl;\red255;}x)", 13},
        {R"({\colortbl;\red1\green2;}x)", 13},
        {R"({12345678\colortbl;\red1;}x)", 5},
    });
}

TEST(FontTable, Entries) {
    ExpectConversions({
        {R"({\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman\fcharset0 Times New Roman;}})"
         R"(\f0 a\f1 b)",
         R"(<font face="Arial">a</font><font face="Times New Roman">b</font>)"},
        // The name comes after an inner group such as the panose group.
        {R"({\fonttbl{\f0\froman{\*\panose 02020603050405020304}Times New Roman;}}\f0 a)",
         R"(<font face="Times New Roman">a</font>)"},
        // Numbering must start at 0 and run without gaps; missing fonts give no face.
        {R"({\fonttbl{\f1 Arial;}}\f1 a)", "a"},
        {R"({\fonttbl{\f0 Arial;}{\f2 Courier;}}\f2 a\f0 b)", R"(a<font face="Arial">b</font>)"},
        // The search for font 1 finds font 10.
        {R"({\fonttbl{\f0 A;}{\f10 B;}}\f1 a)", R"(<font face="B">a</font>)"},
        // An entry without a name takes the next entry's name; reading then stops.
        {R"({\fonttbl{\f0\fnil;}{\f1 Arial;}}\f0 a\f1 b)", R"(<font face="Arial">a</font>b)"},
        // Without ";}}" the table is empty; line ends, which RTF ignores, do not count.
        {"{\\fonttbl{\\f0 Arial;} }\\f0 a", "a"},
        {"{\\fonttbl{\\f0 Arial;}\r\n}\\f0 a", R"(<font face="Arial">a</font>)"},
        {"{\\fonttbl\n\n{\\f0\\fcharset204\nArial;}\n{\\f1\\fcharset0\r\nTimes\r\nNew;}\n}\\f0 "
         "\\'d3\\f1 b",
         R"(<font face="Arial">&#1059;</font><font face="Times New">b</font>)"},
        {R"(\f0 a)", "a"},
        // An inner group ending in ";}}" ends the table early.
        {R"({\fonttbl{\f0{\*\falt{Foo;}}Arial;}{\f1 B;}}\f0 a\f1 b)",
         R"(<font face="Arial">a</font>b)"},
        // An entry whose inner groups stay open to the end ends the table.
        {R"(\f0 X{\fonttbl{\f0 A;}{\f1{{{B;}})", R"(<font face="A">X</font>)"},
        // A font number beyond the table clears the face instead of failing.
        {R"({\fonttbl{\f0 Arial;}}\f0 a\f5 b\f0 c)",
         R"(<font face="Arial">a</font>b<font face="Arial">c</font>)"},
        {R"({\fonttbl{\f0 Arial;}}\f-1 a)", "a"},
        {R"(\f3 a)", "a"},
    });
}

// The name is read where the table reader finds it and then cleaned of control words,
// groups and braces; escapes become characters, spaces at the ends go.
TEST(FontTable, FacesAreCleaned) {
    ExpectConversions({
        // As Word 2007 and later write the table: the name scan stops after "\fbidi".
        {R"({\fonttbl{\f0\fbidi \froman\fcharset0\fprq2{\*\panose 02020603050405020304}Times New Roman;})"
         R"({\f1\fbidi \fswiss\fcharset0\fprq2{\*\panose 020b0604020202020204}Arial;}})"
         R"(\f0 a\f1 b)",
         R"(<font face="Times New Roman">a</font><font face="Arial">b</font>)"},
        {R"({\fonttbl{\f0\fswiss\fcharset0 Arial{\*\falt Helvetica};}}\f0 a)",
         R"(<font face="Arial">a</font>)"},
        // Names already clean stay as they are.
        {R"({\fonttbl{\f0\fnil\fcharset0 Arial;}}\f0 a)", R"(<font face="Arial">a</font>)"},
        {R"({\fonttbl{\f0 Courier  New;}}\f0 a)", R"(<font face="Courier  New">a</font>)"},
        // Control words with signed numbers and their one space, control symbols, stray braces.
        {R"({\fonttbl{\f0\fbidi \fprq-2 \fcharset0  A\~B\-C\\D\*E\{F\}G;}}\f0 a)",
         R"(<font face="ABCDEFG">a</font>)"},
        {R"({\fonttbl{\f0\fbidi \fnil A\b B;}}\f0 a)", R"(<font face="AB">a</font>)"},
        {R"({\fonttbl{\f0\fbidi \fnil A\fprq2x;}}\f0 a)", R"(<font face="Ax">a</font>)"},
        // Nested groups go whole; a group left open runs to the end of the name; a brace
        // without its partner goes alone.
        {R"({\fonttbl{\f0\fbidi \fnil X{\*\falt {Y}Z}W;}}\f0 a)", R"(<font face="XW">a</font>)"},
        {R"({\fonttbl{\f0\fbidi \fnil Arial{\*\falt Helv;x};}}\f0 a)",
         R"(<font face="Arial">a</font>)"},
        {R"({\fonttbl{\f0 A}B{C;}}\f0 a)", R"(<font face="AB">a</font>)"},
        // Nothing left: an empty face.
        {R"({\fonttbl{\f0\fbidi {\*\panose 00};}}\f0 a)", "a"},
        {R"({\fonttbl{\f0 \'zz\';}}\f0 a)", "a"},
        // A decoded quote or ampersand is escaped in the attribute like any other.
        {R"({\fonttbl{\f0 A\'22\'26B;}}\f0 a)", R"(<font face="A&quot;&amp;B">a</font>)"},
        {R"({\fonttbl{\f0 A\'22B;}}\f0 a)", R"(<font face="A"B">a</font>)", "-ESC"},
    });
}

// Escapes in a name are characters of the entry's character set, else of the document's code
// page, else of Windows-1252.
TEST(FontTable, FacesWrittenAsEscapes) {
    ExpectConversions({
        {R"({\fonttbl{\f0\fnil Caf\'e9 Sans ;}}\f0 a)", "<font face=\"Caf\u00e9 Sans\">a</font>"},
        {R"({\fonttbl{\f0\fnil Caf\'E9\'80;}}\f0 a)", "<font face=\"Caf\u00e9\u20ac\">a</font>"},
        {R"({\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}}\f0 a)",
         "<font face=\"\u5b8b\u4f53\">a</font>"},
        {R"({\fonttbl{\f0\fnil\fcharset204 \'cf\'f0\'e8\'ec\'e5\'f0;}}\f0 a)",
         "<font face=\"\u041f\u0440\u0438\u043c\u0435\u0440\">a</font>"},
        // Without a character set, or with the default one, the document's code page.
        {R"({\rtf1\ansi\ansicpg1250{\fonttbl{\f0\fnil \'e8\'ed;}{\f1\fcharset1 \'b9;}}\f0 a\f1 b})",
         "<font face=\"\u010d\u00ed\">a</font><font face=\"\u0105\">b</font>"},
        // The entry's own set wins over the document's page; the symbol set reads as
        // Windows-1252.
        {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 \'e9;}{\f1\fcharset2 \'e8;}}\f0 a\f1 b})",
         "<font face=\"\u00e9\">a</font><font face=\"\u00e8\">b</font>"},
        // A double-byte character takes the next escape or the next character as its trail;
        // a lead byte without one is a replacement character.
        {R"({\fonttbl{\f0\fcharset128 \'82\'a0\'81A\'82;}}\f0 a)",
         "<font face=\"\u3042\u3001\ufffd\">a</font>"},
        {R"({\fonttbl{\f0\fcharset128 \'82 x;}}\f0 a)", "<font face=\"\ufffd x\">a</font>"},
        // The first "\fcharset" of the entry counts, also after the name's start.
        {R"({\fonttbl{\f0\fcharset204\fcharset0 \'cf;}}\f0 a)", "<font face=\"\u041f\">a</font>"},
    });
}

TEST(FontTable, NameWithoutSemicolon) {
    ExpectErrors({
        {R"({\fonttbl{\f0\fswiss;}}x)", 5},
        {R"({\fonttbl{\f0 Arial;}{\f1\fnil;}}x)", 5},
    });
}

// Faces are cut to the 31 characters Windows keeps, after the cleaning.
TEST(FontTable, FacesCutTo31Characters) {
    const std::string a30(30, 'A');
    ExpectConversions({
        {Cat("{\\fonttbl{\\f0 ", a30, "B;}}\\f0 x"), Cat(R"(<font face=")", a30, R"(B">x</font>)")},
        {Cat("{\\fonttbl{\\f0 ", a30, "BC;}}\\f0 x"),
         Cat(R"(<font face=")", a30, R"(B">x</font>)")},
        // The cut follows the cleaning: the control words and groups do not count.
        {R"({\fonttbl{\f0\fbidi \froman\fcharset0\fprq2{\*\panose 02020603050405020304}Times New Roman;}}\f0 x)",
         R"(<font face="Times New Roman">x</font>)"},
        {Cat("{\\fonttbl{\\f0 ", Repeat("\\'e9", 40), ";}}\\f0 x"),
         Cat(R"(<font face=")", Repeat("é", 31), R"(">x</font>)")},
        // A character outside the BMP is not split: both of its halves go.
        {Cat("{\\fonttbl{\\f0 ", a30, "😀;}}\\f0 x"), Cat(R"(<font face=")", a30, R"(">x</font>)")},
        // Escaping comes after the cut.
        {Cat("{\\fonttbl{\\f0 ", std::string(40, '"'), ";}}\\f0 x"),
         Cat(R"(<font face=")", Repeat("&quot;", 31), R"(">x</font>)")},
    });
}

}  // namespace
}  // namespace plenq::test
