// The public C++ interface as a program using the installed headers sees it.
#include <gtest/gtest.h>

#include <plenq/barcode.h>
#include <plenq/converter.h>
#include <plenq/error.h>
#include <plenq/html5.h>
#include <plenq/plaintext.h>
#include <plenq/settings.h>
#include <plenq/sink.h>
#include <plenq/version.h>

#include <filesystem>
#include <string>

#include "common/text_encoding.h"
#include "converter/collected_pieces.h"

namespace {

// Gives the number of the RunTimeError that the call throws, or 0 when it returns normally. The
// parameter is a plain function pointer, so only lambdas without captures fit. Other exceptions
// pass through to the test.
int ErrorNumberOf(void (*call)()) {
    try {
        call();
    } catch (const plenq::RunTimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST(ParseHtmlOptions, ReadsEachMarkerAnywhere) {
    struct Case {
        const char* text;
        bool line_breaks;
        int default_font_size;
        bool font_faces;
        bool escape_text;
    };
    // The rows fix the parsing rules: markers are found between other characters and are
    // case-sensitive, so "+cr -ff -esc" leaves the defaults. Of two "+F=" markers the first counts
    // (20, not 30), digits end at the first other character ("007x" gives 7), and no digits give
    // 0.
    const Case cases[] = {
        {"", false, 0, true, true},
        {"+CR", true, 0, true, true},
        {"x+CR-FFy", true, 0, false, true},
        {"+cr -ff -esc", false, 0, true, true},
        {"-ESC", false, 0, true, false},
        {"+F=", false, 0, true, true},
        {"+F=20+F=30", false, 20, true, true},
        {"+F=007x", false, 7, true, true},
        {"+F=32767", false, 32767, true, true},
    };
    for (const Case& c : cases) {
        const plenq::HtmlOptions o = plenq::ParseHtmlOptions(c.text);
        EXPECT_EQ(o.line_breaks, c.line_breaks) << c.text;
        EXPECT_EQ(o.default_font_size, c.default_font_size) << c.text;
        EXPECT_EQ(o.font_faces, c.font_faces) << c.text;
        EXPECT_EQ(o.escape_text, c.escape_text) << c.text;
        // None of these strings touches the thread count, which stays at its default of 1.
        EXPECT_EQ(o.threads, 1u) << c.text;
    }
    // 32767 is the largest size accepted. One more gives error 6, and so does a number too long
    // for any built-in integer, which must not wrap round to a size in range.
    EXPECT_EQ(ErrorNumberOf([] { plenq::ParseHtmlOptions("+F=32768"); }), 6);
    EXPECT_EQ(ErrorNumberOf([] { plenq::ParseHtmlOptions("+F=99999999999999999999"); }), 6);
}

// Every way in gives the same HTML: bytes with the options string, bytes with the struct,
// UTF-8 text, and UTF-16 text.
TEST(ConvertRtfToHtml, EntryPointsAgree) {
    // The last string joins all four markers without separators.
    const char* const options[] = {"", "+CR", "+F=24", "-FF", "-ESC", "+CR+F=20-FF-ESC"};
    const std::string document =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\f0\\fs24 Caf\xe9 \\b <b>\\b0\\par\\qc\\cf1 \\'80 centred & \\u8364?\\par}";
    const std::string utf8 =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\f0\\fs24 Caf\xc3\xa9 \\b <b>\\b0\\par\\qc\\cf1 \\'80 centred & \\u8364?\\par}";
    std::u16string utf16;
    // Reading each byte as unsigned keeps E9 from turning negative and widening to FFE9. Widening
    // alone is enough because E9 is the only byte here above ASCII, and its code point is the same
    // number.
    for (unsigned char c : document) {
        utf16.push_back(c == 0xE9 ? u'\u00e9' : char16_t(c));
    }
    for (const char* text : options) {
        // This result is the reference that the other entry points are compared with below.
        const std::string html = plenq::ConvertRtfToHtml(document, text);
        EXPECT_EQ(plenq::ConvertRtfToHtml(document, plenq::ParseHtmlOptions(text)), html) << text;
        EXPECT_EQ(plenq::ConvertRtfToHtmlFromUtf8(utf8, text), html) << text;
        plenq::HtmlOptions threaded = plenq::ParseHtmlOptions(text);
        // Moves the thread count off its default of 1; the HTML must not depend on it.
        threaded.threads = 0;
        EXPECT_EQ(plenq::ConvertRtfToHtmlFromUtf8(utf8, threaded), html) << text;
        // The options are ASCII, so copying char by char gives valid UTF-16.
        std::u16string options16(text, text + std::char_traits<char>::length(text));
        EXPECT_EQ(plenq::EncodeUtf8(plenq::ConvertRTF(utf16, options16)), html) << text;
    }
    // Text without an \rtf1 header converts too. Byte 80 is the euro sign in Windows-1252 and
    // comes out as its three UTF-8 bytes, and the space after \b only ends the control word.
    EXPECT_EQ(plenq::ConvertRtfToHtml("\\b \x80\\b0", plenq::HtmlOptions{}), "<b>\xe2\x82\xac</b>");
    EXPECT_EQ(plenq::ConvertRtfToHtml("a\\par b", {.line_breaks = true, .font_faces = false}),
              "a<br>\r\nb");
}

TEST(ConvertRtfToHtml, OptionsStructOutOfRange) {
    // A struct filled by hand never goes through ParseHtmlOptions, so the conversion itself has to
    // check the range: too large gives 6, negative gives 5.
    EXPECT_EQ(ErrorNumberOf([] {
                  plenq::ConvertRtfToHtml("x", plenq::HtmlOptions{.default_font_size = 32768});
              }),
              6);
    EXPECT_EQ(ErrorNumberOf([] {
                  plenq::ConvertRtfToHtml("x", plenq::HtmlOptions{.default_font_size = -1});
              }),
              5);
}

TEST(RunTimeError, NumberAndDescription) {
    try {
        // \greenx has a letter where the colour's number is due, which raises the type mismatch.
        plenq::ConvertRtfToHtml("{\\colortbl;\\red1\\greenx\\blue0;}\\b x");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // Catching the base class and casting down shows that callers who know only std::exception
        // still get the text through what().
        const auto* error = dynamic_cast<const plenq::RunTimeError*>(&e);
        // Must be an ASSERT: the lines below dereference the pointer.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->number(), plenq::kTypeMismatch);
        EXPECT_STREQ(error->description(), "Type mismatch");
        EXPECT_STREQ(e.what(), "Type mismatch");
    }
    EXPECT_STREQ(plenq::ErrorDescription(7), "Out of memory");
    EXPECT_STREQ(plenq::ErrorDescription(51), "Internal error");
}

TEST(PublicApi, PlainTextCode128AndSettingsInUtf8) {
    // The first space after \ansi ends the control word; the second is text and is trimmed, like
    // the one after b. The escaped and the raw E9 give the same character, and \par becomes CR LF.
    EXPECT_EQ(plenq::ExtractPlainText("{\\rtf1\\ansi  Caf\\'e9 \xe9\\par b }"),
              "Caf\xc3\xa9 \xc3\xa9\r\nb");
    EXPECT_EQ(plenq::ExtractPlainTextFromUtf8("{\\rtf1 \xe4\xb8\xad}"), "\xe4\xb8\xad");
    // Start character, data, check character, stop character. The check value is (104 + 1*17 +
    // 2*18) mod 103 = 54, and 54 + 32 = 86 is V. The literal is split because \x8c followed by 12
    // would read as one longer hex escape.
    EXPECT_EQ(plenq::EncodeCode128("12"),
              "\xc3\x8c"
              "12V\xc3\x8e");
    // Text that can't be encoded gives an empty string, not an error.
    EXPECT_EQ(plenq::EncodeCode128("\xc3\xa9"), "");

    const std::string name = testing::TempDir() + "plenq_public_api_test.ini";
    plenq::WriteIniSetting(name, "Main", "Colour", "r\xc3\xb6t");
    EXPECT_EQ(plenq::ReadIniSetting(name, "Main", "Colour", "blue"), "r\xc3\xb6t");
    EXPECT_EQ(plenq::ReadIniSetting(name, "Main", "Missing", "blue"), "blue");
    // Without a key the call returns the section's key names, here the only one.
    EXPECT_EQ(plenq::ReadIniSetting(name, "Main", std::nullopt, ""), "Colour");
    // Writing no value removes the key, so the next read falls back to its default.
    plenq::WriteIniSetting(name, "Main", "Colour", std::nullopt);
    EXPECT_EQ(plenq::ReadIniSetting(name, "Main", "Colour", "gone"), "gone");
    std::filesystem::remove(name);
}

// Each streamed form hands out what its whole form returns, and nothing when it fails.
TEST(PublicApi, StreamedForms) {
    using Joined = plenq::test::CollectedPieces;
    const std::string rtf = "{\\rtf1\\ansi Caf\\'e9 \\b bold\\b0\\par \xe9 next}";
    const std::string utf8 = "{\\rtf1\\ansi Caf\\'e9 \\b bold\\b0\\par \xc3\xa9 next}";
    const plenq::HtmlOptions options = plenq::ParseHtmlOptions("+CR");
    Joined html, html8, text, text8, html5, html58;
    plenq::ConvertRtfToHtml(rtf, options, html);
    EXPECT_EQ(html.Joined(), plenq::ConvertRtfToHtml(rtf, options));
    plenq::ConvertRtfToHtmlFromUtf8(utf8, options, html8);
    // Comparing with the byte form's stream, not with a whole form, ties the two encodings
    // together as well.
    EXPECT_EQ(html8.Joined(), html.Joined());
    plenq::ExtractPlainText(rtf, text);
    EXPECT_EQ(text.Joined(), plenq::ExtractPlainText(rtf));
    plenq::ExtractPlainTextFromUtf8(utf8, text8);
    EXPECT_EQ(text8.Joined(), text.Joined());
    plenq::ConvertRtfToHtml5(rtf, {}, html5);
    EXPECT_EQ(html5.Joined(), plenq::ConvertRtfToHtml5(rtf));
    plenq::ConvertRtfToHtml5FromUtf8(utf8, {}, html58);
    EXPECT_EQ(html58.Joined(), html5.Joined());

    // Valid text comes before each fault, so a converter that handed out pieces as it went would
    // leave some in the sink.
    for (const char* failing : {"\\fs99999999999 x", "{\\colortbl;\\red1\\greenx\\blue0;}x"}) {
        Joined nothing;
        try {
            plenq::ConvertRtfToHtml(std::string("text before\\par ") + failing, options, nothing);
            ADD_FAILURE() << "no error: " << failing;
        } catch (const plenq::RunTimeError&) {
        }
        EXPECT_EQ(nothing.Joined(), "") << failing;
    }
}

TEST(PublicApi, Code128CharactersAndIniOutcome) {
    // The result is an index, here that of é, and npos when every character is accepted.
    EXPECT_EQ(plenq::FirstRejectedCharacter(u"ab\u00e9c"), 2u);
    EXPECT_EQ(plenq::FirstRejectedCharacter(u"a\u00c6c"), std::u16string_view::npos);
    EXPECT_EQ(plenq::AnsiCodeOf(u'A'), 65);
    EXPECT_EQ(plenq::AnsiCodeOf(u'\u20ac'), 128);
    // A character outside the ANSI code page maps to a question mark.
    EXPECT_EQ(plenq::AnsiCodeOf(u'\u4e2d'), '?');

    const std::string name = testing::TempDir() + "plenq_public_api_outcome.ini";
    std::string reason;
    EXPECT_TRUE(plenq::TryWriteIniSetting(name, "Main", "Key", "value", reason)) << reason;
    EXPECT_EQ(plenq::ReadIniSetting(name, "Main", "Key", ""), "value");
    std::filesystem::remove(name);
    // The folder doesn't exist, so the write fails, which shows as false and a filled reason.
    const std::string missing = testing::TempDir() + "plenq-no-such-folder/settings.ini";
    EXPECT_FALSE(plenq::TryWriteIniSetting(missing, "Main", "Key", "value", reason));
    EXPECT_FALSE(reason.empty());
}

TEST(PublicApi, VersionHeader) {
    // Fails when a version change updates the numbers but not the string, or the reverse.
    EXPECT_EQ(std::to_string(PLENQ_VERSION_MAJOR) + "." + std::to_string(PLENQ_VERSION_MINOR) +
                  "." + std::to_string(PLENQ_VERSION_PATCH),
              PLENQ_VERSION_STRING);
}
