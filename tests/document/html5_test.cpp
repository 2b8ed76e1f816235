// The HTML5 output of small documents, one construct at a time: what each must write and what
// it must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <plenq/html5.h>

#include "converter/collected_pieces.h"
#include "document/html5_writer.h"
#include "document/reader.h"

namespace {

// One document and what its HTML must show. Both lists hold plain substrings looked up
// independently, so a case doesn't prove their order or that nothing else was written. When order
// or nesting matters, the whole stretch has to go into one string of `present`.
struct Case {
    const char* name;
    std::string rtf;
    std::vector<std::string> present;
    // Defaults to empty so that most cases can leave it out. An entry must not occur in the markup
    // either: the bare "x" of the "not body text" case works only because "<p>body</p>" has no
    // such letter.
    std::vector<std::string> absent = {};
};

// Puts `body` inside a complete document and closes its outer group, so `body` must have balanced
// braces unless the case is about a broken document. The cases rely on these tables: \\f1 is
// Symbol and \\f2 a Japanese font, each with its own charset, and \\cf1 is red. The empty first
// colour entry takes index 0, which is why red is number 1.
std::string Doc(std::string_view body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset2 Symbol;}"
           "{\\f2\\fnil\\fcharset128 MS Mincho;}}{\\colortbl;\\red255\\green0\\blue0;}" +
           std::string(body) + "}";
}

// Two lists for the cases to refer to. \\ls1 leads to list 7, with bullets on level 0 and decimal
// numbers on level 1. \\ls2 leads to list 8, lettered and starting at 3. The tables must come
// before the paragraphs that use them, so cases put kLists at the head of the body.
const std::string kLists =
    "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1}"
    "{\\listlevel\\levelnfc0\\levelstartat1}\\listid7}"
    "{\\list{\\listlevel\\levelnfc4\\levelstartat3}\\listid8}}"
    "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
    "{\\listoverride\\listid8\\listoverridecount0\\ls2}}";

const std::string kPng = "89504e470d0a1a0a0000";  // the signature and two bytes
// The same ten bytes as kPng. Ten is three groups of three and one left over, hence sixteen
// characters ending in two padding signs. Change both constants together, and the raw bytes
// expected in the Streamed test as well.
const std::string kPngBase64 = "iVBORw0KGgoAAA==";

// Uses EXPECT rather than ASSERT, so one run reports each missing or unwanted string of a case,
// and the remaining cases still run. The name and the full HTML go into the message because all
// cases share these two lines.
void Check(const Case& c, const std::string& html) {
    for (const std::string& want : c.present) {
        EXPECT_NE(html.find(want), std::string::npos)
            << c.name << ": missing " << want << "\nin " << html;
    }
    for (const std::string& notWanted : c.absent) {
        EXPECT_EQ(html.find(notWanted), std::string::npos)
            << c.name << ": unexpected " << notWanted << "\nin " << html;
    }
}

// Every case runs through the narrow-string entry point with default options, so the expected
// output is a fragment with inline styles and with pictures embedded as data URIs. Options, whole
// pages and the other entry points have their own tests below.
TEST(Html5, Constructs) {
    // Expected sizes follow from RTF units. \\fs counts half points, so \\fs40 gives 20pt. Lengths
    // are twentieths of a point: \\li720 gives 36pt. \\cellx is a right edge, so edges at 1000 and
    // 3000 make cells of 50pt and 100pt. Pictures take 15 units to a pixel: a goal width of 300 is
    // 20 pixels, doubled to 40 by \\picscalex200. Outline levels count from 0, so \\outlinelevel2
    // becomes h3. In the code page case, -10179 and -8704 are the signed forms of D83D and DE00, a
    // surrogate pair that must join into one character.
    const std::vector<Case> cases = {
        // character formatting, scoped by groups
        {"formatting",
         Doc("\\b bold\\b0  \\i it\\i0  \\ul u\\ulnone  \\uldb d\\ulnone  \\strike s\\strike0  "
             "\\super 2\\nosupersub  \\sub x\\nosupersub  \\up6 up\\up0  \\caps c\\caps0\\par"),
         {"<strong>bold</strong>", "<em>it</em>", "<u>u</u>",
          "<u style=\"text-decoration-style:double\">d</u>", "<s>s</s>", "<sup>2</sup>",
          "<sub>x</sub>", "<sup>up</sup>", "<span style=\"text-transform:uppercase\">c</span>"}},
        {"groups nest", Doc("{\\b a{\\i b}c}d\\par"), {"<p><strong>a<em>b</em>c</strong>d</p>"}},
        {"plain resets",
         Doc("\\b\\fs40\\cf1 x\\plain yy\\par"),
         {"<p><strong><span style=\"font-size:20pt;color:#ff0000\">x</span></strong>yy</p>"}},
        {"what all runs share goes to the paragraph",
         Doc("\\fs22\\cf1 a \\b b\\b0  c\\par\\fs22 most {\\fs20 less}\\par"),
         {"<p style=\"font-size:11pt;color:#ff0000\">a <strong>b</strong> c</p>",
          "<p style=\"font-size:11pt;color:#ff0000\">most <span "
          "style=\"font-size:10pt\">less</span>"}},
        {"hidden text", Doc("a{\\v secret}b\\par"), {"<p>ab</p>"}, {"secret"}},
        {"font and background",
         Doc("{\\f1 a}{\\highlight1 b}\\par"),
         {"<span style=\"font-family:'Symbol'\">\xCE\xB1</span>",
          "<span style=\"background-color:#ff0000\">b</span>"}},
        {"escaping", Doc("<script>&\"x\"\\par"), {"<p>&lt;script&gt;&amp;\"x\"</p>"}, {"<script>"}},
        // paragraphs
        {"alignment and indents",
         Doc("\\qc\\li720\\fi-360\\sb240\\sa120 a\\par"),
         {"<p style=\"text-align:center;margin-left:36pt;text-indent:-18pt;margin-top:12pt;"
          "margin-bottom:6pt\">a</p>"}},
        {"breaks and tabs",
         Doc("a\\line b\\tab c\\page d\\par"),
         {"a<br>b<span style=\"white-space:pre\">\t</span>c</p>",
          "<p style=\"break-before:page\">d</p>"}},
        {"headings",
         Doc("{\\stylesheet{\\s1 heading 1;}{\\s2\\outlinelevel2 Custom;}}"
             "\\pard\\s1 Title\\par\\pard\\s2 Sub\\par\\pard\\outlinelevel5 Six\\par"),
         {"<h1>Title</h1>", "<h3>Sub</h3>", "<h6>Six</h6>"}},
        // lists
        {"nested list",
         Doc(kLists + "\\pard\\ls1\\ilvl0{\\listtext \\'b7\\tab}one\\par"
                      "\\pard\\ls1\\ilvl1{\\listtext 1.\\tab}sub\\par"
                      "\\pard\\ls1\\ilvl0{\\listtext \\'b7\\tab}two\\par\\pard after\\par"),
         {"<ul><li>one<ol><li>sub</li>\n</ol></li>\n<li>two</li>\n</ul>\n<p>after</p>"},
         {"1.", "\xC2\xB7"}},
        {"list start and type",
         Doc(kLists + "\\pard\\ls2 x\\par\\pard\\ls2 y\\par\\pard gap\\par\\pard\\ls2 z\\par"),
         {"<ol start=\"3\" type=\"a\"><li>x</li>\n<li>y</li>\n</ol>",
          "<ol start=\"5\" type=\"a\"><li>z</li>"}},
        {"deep level without parents",
         Doc(kLists + "\\pard\\ls1\\ilvl1 deep\\par"),
         {"<ol><li>deep</li>\n</ol>"}},
        {"list zero where the document defines it",
         Doc("{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls0}}"
             "\\pard\\ls0 a\\par\\pard\\ls0 b\\par"),
         {"<ul><li>a</li>\n<li>b</li>\n</ul>"}},
        {"older bullets",
         Doc("\\pard{\\pntext \\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}a\\par"
             "\\pard{\\pntext \\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}b\\par"),
         {"<ul><li>a</li>\n<li>b</li>\n</ul>"},
         {"\xC2\xB7"}},
        {"older numbering",
         Doc("\\pard{\\*\\pn\\pnlvlbody\\pnucrm\\pnstart4}a\\par"),
         {"<ol start=\"4\" type=\"I\"><li>a</li>"}},
        // tables
        {"table",
         Doc("\\trowd\\cellx1000\\cellx3000\\pard\\intbl a\\cell b\\cell\\row\\pard c\\par"),
         {"<table style=\"border-collapse:collapse\">\n<tbody>\n<tr><td "
          "style=\"width:50pt\"><p>a</p>"
          "\n</td><td style=\"width:100pt\"><p>b</p>\n</td></tr>\n</tbody>\n</table>\n<p>c</p>"}},
        {"header row",
         Doc("\\trowd\\trhdr\\cellx1000\\intbl H\\cell\\row\\trowd\\cellx1000\\intbl D\\cell\\row"),
         {"<thead>\n<tr><th style=\"width:50pt\"><p>H</p>", "</thead>\n<tbody>\n<tr><td"}},
        {"horizontal merge",
         Doc("\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl ab\\cell\\cell "
             "c\\cell\\row"),
         {"<td colspan=\"2\"><p>ab</p>", "<td style=\"width:50pt\"><p>c</p>"}},
        {"vertical merge",
         Doc("\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row"
             "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl\\cell d\\cell\\row"),
         {"<td rowspan=\"2\" style=\"width:50pt\"><p>a</p>",
          "<tr><td style=\"width:50pt\"><p>d</p>"}},
        {"nested table",
         Doc("\\trowd\\cellx4000\\pard\\intbl outer\\par"
             "\\pard\\intbl\\itap2 inner\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000\\nestrow}"
             "\\pard\\intbl\\itap1 tail\\cell\\row"),
         {"<td style=\"width:200pt\"><p>outer</p>\n<table style=\"border-collapse:collapse\">\n"
          "<tbody>\n<tr><td style=\"width:100pt\"><p>inner</p>\n</td></tr>\n</tbody>\n</table>\n"
          "<p>tail</p>\n</td>"}},
        {"row never ended",
         Doc("\\trowd\\cellx1000\\intbl a\\cell b"),
         {"<tr><td "
          "style=\"width:50pt\"><p>a</p>\n</td><td><p>b</p>\n</td></tr>\n</tbody>\n</table>"}},
        {"cell borders and shading",
         Doc("\\trowd\\clbrdrt\\brdrs\\brdrw30\\brdrcf1\\clcbpat1\\clvertalc\\cellx1000\\intbl "
             "a\\cell\\row"),
         {"border-top:2px solid #ff0000;background-color:#ff0000;vertical-align:middle"}},
        // fields and links
        {"links allowed",
         Doc("{\\field{\\*\\fldinst HYPERLINK \"https://example.com/a b?x=1&y=2\"}{\\fldrslt "
             "site}} "
             "{\\field{\\*\\fldinst HYPERLINK \"mailto:a@b.c\"}{\\fldrslt mail}} "
             "{\\field{\\*\\fldinst HYPERLINK \"FTP://f.org\"}{\\fldrslt ftp}} "
             "{\\field{\\*\\fldinst HYPERLINK \"#top\"}{\\fldrslt up}} "
             "{\\field{\\*\\fldinst HYPERLINK \\\\l \"Sec One\"}{\\fldrslt{\\b in} page}}"
             "{\\*\\bkmkstart Sec One}target{\\*\\bkmkend Sec One}\\par"),
         {"<a href=\"https://example.com/a%20b?x=1&amp;y=2\">site</a>",
          "<a href=\"mailto:a@b.c\">mail</a>", "<a href=\"FTP://f.org\">ftp</a>",
          "<a href=\"#top\">up</a>", "<a href=\"#Sec_One\"><strong>in</strong> page</a>",
          "<span id=\"Sec_One\"></span>target"}},
        {"links refused",
         Doc("{\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt js}} "
             "{\\field{\\*\\fldinst HYPERLINK \"vbscript:x\"}{\\fldrslt vb}} "
             "{\\field{\\*\\fldinst HYPERLINK \"data:text/html,x\"}{\\fldrslt data}} "
             "{\\field{\\*\\fldinst HYPERLINK \"file:///etc/passwd\"}{\\fldrslt file}} "
             "{\\field{\\*\\fldinst HYPERLINK \"other.html\"}{\\fldrslt rel}} "
             "{\\field{\\*\\fldinst HYPERLINK \" java\\tab script:x\"}{\\fldrslt tab}}\\par"),
         {"js vb data file rel tab"},
         {"<a", "javascript", "vbscript"}},
        {"other fields show their result",
         Doc("{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} of {\\field{\\*\\fldinst "
             "NUMPAGES}{\\fldrslt 9}}\\par"),
         {"<p>7 of 9</p>"},
         {"PAGE"}},
        // pictures
        {"png as hex",
         Doc("{\\pict\\pngblip\\picw10\\pich5\\picwgoal300\\pichgoal150\\picscalex200 " + kPng +
             "}\\par"),
         {"<img src=\"data:image/png;base64," + kPngBase64 +
          "\" alt=\"\" width=\"40\" height=\"10\">"}},
        {"jpeg as binary",
         Doc("{\\pict\\jpegblip\\picwgoal150\\pichgoal150\\bin4 \xFF\xD8\xFF\xE0}\\par"),
         {"<img src=\"data:image/jpeg;base64,/9j/4A==\" alt=\"\" width=\"10\" height=\"10\">"}},
        {"metafile placeholder",
         Doc("{\\pict\\emfblip\\picwgoal1500\\pichgoal750 0102}\\par"),
         {"<img alt=\"\" width=\"100\" height=\"50\">"},
         {"src="}},
        {"shape picture and its alternative",
         Doc("{\\*\\shppict{\\pict\\pngblip " + kPng +
             "}}{\\nonshppict{\\pict\\wmetafile8 0102}}\\par"),
         {"<p><img src=\"data:image/png;base64," + kPngBase64 + "\" alt=\"\"></p>"}},
        {"alternative serves an unusable shape picture",
         Doc("{\\*\\shppict{\\pict\\emfblip 0102}}{\\nonshppict{\\pict\\pngblip " + kPng +
             "}}\\par"),
         {"<p><img src=\"data:image/png;base64," + kPngBase64 + "\" alt=\"\"></p>"}},
        {"shape picture, its result left out",
         Doc("{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + kPng +
             "}}}}{\\shprslt{\\pict\\wmetafile8 0102}}}\\par"),
         {"<p><img src=\"data:image/png;base64," + kPngBase64 + "\" alt=\"\"></p>"},
         {"pib", "<img alt"}},
        {"text box once",
         Doc("{\\shp{\\*\\shpinst{\\sp{\\sn fFilled}{\\sv 0}}{\\shptxt boxed}}"
             "{\\shprslt boxed again}}\\par{\\shp{\\*\\shpinst{\\sp{\\sn f}{\\sv 1}}}"
             "{\\shprslt fallback}}\\par"),
         {"<p>boxed</p>", "<p>fallback</p>"},
         {"again", "fFilled"}},
        {"broken hex",
         Doc("{\\pict\\pngblip 89504e47zz\"><script>}\\par"),
         {"<p><img alt=\"\"></p>"},
         {"script", "src"}},
        // notes and what is not body text
        {"footnote",
         Doc("text{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} the note}more\\par"),
         {"text<sup><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup>more</p>",
          "<section class=\"notes\">\n<hr>\n<ol>\n<li id=\"fn-1\"><p> the note</p>\n"
          "<a href=\"#fnref-1\">"}},
        {"not body text",
         Doc("{\\info{\\title T}{\\author A}}{\\header head}{\\footer foot}"
             "{\\*\\annotation note}{\\*\\unknown x}body\\par"),
         {"<p>body</p>"},
         {"head", "foot", "note", ">T<", "A<", "x"}},
        {"ignorable only at a group's start", Doc("{\\b\\*\\cs7 kept}\\par"), {"kept"}},
        // code pages and Unicode
        {"code pages",
         Doc("\\ansicpg1251 \\'c0 {\\f2 \\'82\\'a0} \\u8364? {\\uc2\\u8364 xyz} "
             "\\u-10179?\\u-8704? "
             "{\\f1 \\'b7}\\par"),
         {"\xD0\x90 <span style=\"font-family:'MS Mincho'\">\xE3\x81\x82</span> \xE2\x82\xAC "
          "\xE2\x82\xACz \xF0\x9F\x98\x80 "
          "<span style=\"font-family:'Symbol'\">\xE2\x80\xA2</span>"}},
        {"mac roman", "{\\rtf1\\mac \\'8e\\par}", {"<p>\xC3\xA9</p>"}},
        {"controls left out", Doc("a\\'01\\'0b\\u1?b\\par"), {"<p>ab</p>"}},
    };
    for (const Case& c : cases) {
        Check(c, plenq::ConvertRtfToHtml5(c.rtf));
    }
}

// With kNone a picture leaves nothing behind, not even the empty img element that an unusable
// picture gets by default. Comparing the whole output proves this, and also that the text on both
// sides stays in one paragraph.
TEST(Html5, ImagesLeftOut) {
    plenq::Html5Options options;
    options.images = plenq::Html5Images::kNone;
    const std::string html =
        plenq::ConvertRtfToHtml5(Doc("a{\\pict\\pngblip " + kPng + "}b\\par"), options);
    EXPECT_EQ(html, "<p>ab</p>\n");
}

// A standalone page differs from a fragment in two ways that matter here: it has a head fed by the
// document and the options, and run formatting moves from style attributes into classes.
TEST(Html5, StandalonePage) {
    plenq::Html5Options options;
    options.standalone = true;
    // Used only when the document has no title of its own. The first conversion must ignore it in
    // favour of the title in \\info; the second has no \\info and must show it.
    options.title = "fallback";
    const std::string rtf =
        "{\\rtf1\\ansi\\deflang1031{\\fonttbl{\\f0 Times;}}{\\info{\\title A & B}}\\b x\\b0 "
        "{\\fs30 y} {\\fs30 z}\\par}";
    const std::string page = plenq::ConvertRtfToHtml5(rtf, options);
    // The language comes from \\deflang1031, and the title is escaped like any other text.
    EXPECT_TRUE(
        page.starts_with("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n"
                         "<meta charset=\"utf-8\">\n<title>A &amp; B</title>\n"))
        << page;
    // One class for the two runs of the same formatting.
    EXPECT_NE(page.find(".s1{font-size:15pt}\n</style>"), std::string::npos) << page;
    // Bold stays an element and needs no class; only the size goes through one. The space between
    // the two sized groups belongs to neither, so it must stand outside both spans.
    EXPECT_NE(
        page.find(
            "<p><strong>x</strong><span class=\"s1\">y</span> <span class=\"s1\">z</span></p>"),
        std::string::npos)
        << page;
    EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
    // The quotes check escaping inside an attribute. The link precedes the style element, which is
    // still written although this document has no formatted run to fill it.
    options.stylesheet = "my \"style\".css";
    const std::string linked = plenq::ConvertRtfToHtml5("{\\rtf1 x}", options);
    EXPECT_NE(linked.find("<title>fallback</title>\n<link rel=\"stylesheet\" href=\"my "
                          "&quot;style&quot;.css\">\n<style>\n</style>"),
              std::string::npos)
        << linked;
}

// The same document must give the same HTML whether it arrives as bytes, as UTF-8 or as UTF-16.
// Its text is pure ASCII, with the accented letter and the euro sign written as RTF escapes, so no
// entry point has an encoding to interpret. The inputs further down hold raw characters instead.
TEST(Html5, EntryPointsAgree) {
    const std::string rtf = Doc("caf\\'e9 \\u8364? x\\par");
    const std::string html = plenq::ConvertRtfToHtml5(rtf);
    EXPECT_EQ(plenq::ConvertRtfToHtml5FromUtf8(rtf), html);
    const std::u16string wide(rtf.begin(), rtf.end());
    std::u16string latin;
    // Widens byte by byte through unsigned char, so that a byte from 0x80 up would become the code
    // unit of the same value and not a sign-extended one.
    for (unsigned char c : rtf) {
        latin.push_back(c);
    }
    EXPECT_EQ(plenq::ConvertRtfToHtml5(std::u16string_view(latin)), u"<p>caf\u00e9 \u20ac x</p>\n");
    // Text beyond ASCII read as UTF-8 in the UTF-8 form; a byte order mark is not text.
    EXPECT_EQ(plenq::ConvertRtfToHtml5FromUtf8("\xEF\xBB\xBF{\\rtf1 \xC3\xA9\xE2\x82\xAC}"),
              "<p>\xC3\xA9\xE2\x82\xAC</p>\n");
    EXPECT_EQ(plenq::ConvertRtfToHtml5(std::u16string_view(u"{\\rtf1 \u0416}")),
              u"<p>\u0416</p>\n");
}

// Brackets the nesting limit from both sides: with the outer group, 5001 levels must fail and 4001
// must pass. Moving kMaxGroupDepth out of that range breaks this test; the exact edge is checked
// in the group depth test below.
TEST(Html5, DeepNestingFailsClearly) {
    const std::string deep =
        "{\\rtf1 " + std::string(5000, '{') + "x" + std::string(5000, '}') + "}";
    try {
        plenq::ConvertRtfToHtml5(deep);
        FAIL() << "no error";
    } catch (const plenq::RunTimeError& e) {
        // The kind of error is part of the contract: callers get a RunTimeError carrying the
        // overflow number. An exception of another type is not caught here and fails the test.
        EXPECT_EQ(e.number(), plenq::kOverflow);
    }
    const std::string fine =
        "{\\rtf1 " + std::string(4000, '{') + "x" + std::string(4000, '}') + "}";
    EXPECT_EQ(plenq::ConvertRtfToHtml5(fine), "<p>x</p>\n");
}

// Streamed, a fragment goes out in pieces that join to the whole HTML, and a document that
// fails (groups nested too deep after many paragraphs) hands out nothing. Pictures stored as
// files go to save_picture in order, named by what it returns.
TEST(Html5, Streamed) {
    using Pieces = plenq::test::CollectedPieces;
    // Each paragraph becomes 17 bytes of HTML, so 20000 of them make about 340 KB, enough output
    // that more than one piece is expected.
    std::string paragraphs;
    for (int i = 0; i < 20000; ++i) {
        paragraphs += "paragraph\\par ";
    }
    std::string shallow;
    // As many groups as the failing document has, but side by side, so the nesting never goes
    // beyond two levels here. A check that counted opening braces without their closing ones would
    // wrongly refuse this document.
    for (int i = 0; i < 5000; ++i) {
        shallow += "{x}";
    }
    const std::string fine = Doc(paragraphs + shallow);
    Pieces streamed;
    plenq::ConvertRtfToHtml5(fine, {}, streamed);
    EXPECT_GT(streamed.pieces.size(), 1u);
    EXPECT_EQ(streamed.Joined(), plenq::ConvertRtfToHtml5(fine));
    Pieces utf8;
    plenq::ConvertRtfToHtml5FromUtf8(fine, {}, utf8);
    EXPECT_EQ(utf8.Joined(), streamed.Joined());

    // The excess nesting comes last, behind hundreds of kilobytes of convertible text. A converter
    // that noticed it only on arrival would already have handed out pieces, so the empty list
    // below shows that the failure comes before the first one.
    const std::string deep =
        Doc(paragraphs + std::string(5000, '{') + "x" + std::string(5000, '}'));
    for (const bool standalone : {false, true}) {
        plenq::Html5Options options;
        options.standalone = standalone;
        Pieces failed;
        EXPECT_THROW(plenq::ConvertRtfToHtml5(deep, options, failed), plenq::RunTimeError);
        EXPECT_TRUE(failed.pieces.empty()) << "standalone: " << standalone;
    }

    plenq::Html5Options files;
    files.images = plenq::Html5Images::kFiles;
    std::vector<std::string> saved;
    // Copies the bytes into a string of its own, so that they can be compared after the conversion
    // has returned. The capture by reference is fine because `saved` outlives the conversion.
    files.save_picture = [&saved](const plenq::Html5Picture& picture) {
        EXPECT_EQ(picture.format, plenq::Html5PictureFormat::kPng);
        saved.emplace_back(picture.bytes);
        // The size is read after the picture was added, so it is 1 for the first picture, which
        // gets a name, and 2 for the second, which gets an empty one. An empty name must not turn
        // into an empty src attribute.
        return saved.size() == 1 ? std::string("one.png") : std::string();
    };
    const std::string html = plenq::ConvertRtfToHtml5(
        Doc("a{\\pict\\pngblip " + kPng + "}b{\\pict\\pngblip " + kPng + "}\\par"), files);
    // ASSERT stops the test here, since indexing `saved` below would be undefined if no picture
    // had arrived.
    ASSERT_EQ(saved.size(), 2u);
    // The length is given because the data ends in two zero bytes; without it the string would
    // stop after eight.
    EXPECT_EQ(saved[0], std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    EXPECT_NE(html.find("src=\"one.png\""), std::string::npos) << html;
    EXPECT_EQ(html.find("src=\"\""), std::string::npos) << html;
}

// The quick bound on the nesting counts braces as the reader does: not escaped ones, not those
// in \\bin data or hexadecimal escapes, and those of skipped groups, escapes and all. Each
// document nests `levels` groups deep around a filler that must not change the count: it
// fails exactly when the bound reaches the limit.
TEST(Html5, GroupDepthBoundCountsBracesAsTheReaderDoes) {
    struct Filler {
        const char* text;
        size_t extra;  // the depth the filler adds at the innermost level
    };
    const Filler fillers[] = {
        {"", 0},          {"\\}\\{", 0},     {"\\\\", 0},     {"\\'7d\\'7b", 0},
        {"\\bin2 }}", 0}, {"\\bin2 \\{", 0}, {"\\u125}{", 0}, {"{\\*\\unknown \\{ \\bin1 {}", 1},
    };
    for (const Filler& f : fillers) {
        // Three depths around the limit give each filler both outcomes. Without extra depth the
        // first two pass and the third fails; with one extra level only the first passes.
        for (const size_t levels :
             {plenq::document::kMaxGroupDepth - 2, plenq::document::kMaxGroupDepth - 1,
              plenq::document::kMaxGroupDepth}) {
            std::string rtf = "{\\rtf1 ";
            // Starts at 1 because the group holding \\rtf1 is already the first level.
            for (size_t k = 1; k < levels; ++k) {
                rtf += "{";
                rtf += f.text;
            }
            rtf += "x";
            rtf += std::string(levels, '}');
            const size_t depth = levels + f.extra;
            // The bound has to be exact here, not just large enough: one too high would refuse a
            // document the reader can take, one too low would let the excess through.
            EXPECT_EQ(plenq::document::GroupDepthBound(rtf), depth) << f.text;
            bool failed = false;
            try {
                plenq::ConvertRtfToHtml5(rtf);
            } catch (const plenq::RunTimeError&) {
                failed = true;
            }
            EXPECT_EQ(failed, depth >= plenq::document::kMaxGroupDepth) << f.text << " " << depth;
        }
    }
}

// The bound taken a word of 64 bytes at a time equals a plain reading byte by byte, on random
// documents of braces, escapes and \\bin data that cross the words at every place.
TEST(Html5, GroupDepthBoundTakenByWordsEqualsAPlainReading) {
    // The reference reading, kept simple enough to check by eye. A closing brace at depth 0 is
    // ignored rather than wrapping the unsigned counter, and a backslash as the last byte escapes
    // nothing.
    const auto plain = [](std::string_view s) {
        size_t depth = 0;
        size_t deepest = 0;
        for (size_t i = 0; i < s.size();) {
            const char c = s[i++];
            if (c == '{') {
                deepest = std::max(deepest, ++depth);
            } else if (c == '}') {
                depth -= depth > 0 ? 1 : 0;
            } else if (c == '\\' && i < s.size()) {
                // \\bin counts as data only when a digit follows directly; otherwise only the one
                // byte after the backslash is skipped, as for any escape.
                if (s.substr(i).starts_with("bin") && i + 3 < s.size() && s[i + 3] >= '0' &&
                    s[i + 3] <= '9') {
                    i += 3;
                    size_t n = 0;
                    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                        n = n * 10 + static_cast<size_t>(s[i++] - '0');
                    }
                    // One space after the number is its delimiter and not part of the data. The
                    // minimum on the next line keeps a length larger than the rest of the input
                    // from running past the end.
                    i += i < s.size() && s[i] == ' ' ? 1 : 0;
                    i += std::min(n, s.size() - i);
                } else {
                    ++i;
                }
            }
        }
        return deepest;
    };
    // Opening braces outnumber closing ones three to two, so the nesting tends to grow. The lone
    // backslash joins whatever comes next: before "{" it makes an escaped brace, and before
    // "\\bin1 }" an escaped backslash, after which "bin1 " is text and the brace counts. The two
    // \\bin pieces must stay last, because the loop below leaves them out by taking only the first
    // 11.
    const char* const pieces[] = {"{",   "{",   "{", "}",      "}",        "\\",        "\\\\",
                                  "\\{", "\\}", "a", "\\par ", "\\bin1 }", "\\bin3 {{{"};
    // The fixed seed gives the same documents on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const size_t kinds = round % 2 == 0 ? 11 : std::size(pieces);  // half without \\bin
        std::string doc;
        // The limit is drawn anew for every piece, which varies the lengths. No document is
        // shorter than 64 bytes, so each fills at least one whole word.
        while (doc.size() < 64 + static_cast<size_t>(random() % 2000)) {
            doc += pieces[random() % kinds];
        }
        EXPECT_EQ(plenq::document::GroupDepthBound(doc), plain(doc)) << doc;
    }
}

// Hostile documents stay within the bound and give what they hold.
TEST(Html5, HostileInputs) {
    struct Hostile {
        const char* name;
        std::string rtf;
        std::string piece;  // written once per unit of the input
        size_t count;
    };
    std::string cells = "{\\rtf1\\trowd\\cellx100";
    // The row defines a single cell edge, yet each \\cell must still produce a cell of its own.
    for (int i = 0; i < 1000000; ++i) {
        cells += "\\cell ";
    }
    cells += "\\row}";
    std::string picture = "{\\rtf1{\\pict\\pngblip 89504e470d0a1a0a";
    // 8388608 digits, or 4 MB of picture data, that must end up in one img element.
    picture += std::string(8 << 20, 'a');
    picture += "}}";
    std::string broken = "{\\rtf1{\\pict\\pngblip ";
    for (int i = 0; i < 100000; ++i) {
        // Mixes a non-digit, a malformed escape and an empty group into the picture data, 100000
        // times. All of it together must leave a single img without a source.
        broken += "8g\\'zz{}";
    }
    broken += "}}";
    // The long font name is the point: written out in full for each of the 50000 formatted
    // characters it would take about 500 MB, from less than 2 MB of input. The \\plain between
    // them keeps neighbouring runs from merging into one.
    std::string formats = "{\\rtf1{\\fonttbl{\\f1 " + std::string(10000, 'N') + ";}}";
    for (int i = 0; i < 100000; ++i) {
        formats += i % 2 == 0 ? "\\f1\\b\\i\\ul\\strike\\super\\cf1 x" : "\\plain y";
    }
    formats += "}";
    const std::vector<Hostile> cases = {
        {"a million cells", cells, "</td>", 1000000},
        {"huge picture", picture, "<img src=\"data:image/png;base64,", 1},
        {"broken hex", broken, "<img alt=\"\">", 1},
        {"formatting on every character", formats, "<span", 50000},
    };
    for (const Hostile& h : cases) {
        const std::string html = plenq::ConvertRtfToHtml5(h.rtf);
        size_t count = 0;
        // Moving on by one byte still counts exactly, since none of the pieces can overlap itself.
        for (size_t p = html.find(h.piece); p != std::string::npos; p = html.find(h.piece, p + 1)) {
            ++count;
        }
        EXPECT_EQ(count, h.count) << h.name;
        // The empty options passed to the bound match the defaults of the conversion above; the
        // two have to describe the same kind of output.
        EXPECT_LE(html.size(), plenq::document::Html5OutputBound(h.rtf.size(), {})) << h.name;
    }
}

}  // namespace
