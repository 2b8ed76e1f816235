// Outlook messages: each source of the body, strings in their code pages, attached messages,
// damaged compound files, and the messages of the mail corpus against its manifest.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <plenq/mail.h>

#include "compound_writer.h"
#include "mail_files.h"

namespace plenq::test {
namespace {

// Builds Outlook messages in memory, reads them with ReadMessage and compares the body's kind,
// HTML, text, subject and attached messages with what went in. Small helpers make the nodes,
// CompoundWriter turns a node list into file bytes, and the damage tests overwrite fields in those
// bytes before reading. Failures are checked through ErrorOf, which turns a thrown FormatError
// into its message. The last test reads the corpus files instead, and skips itself when the
// manifest cannot be opened. The three RTF texts here carry the HTML mark, the text mark and no
// mark.
const std::string kHtmlRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag64 <p>}Hi\\htmlrtf \\par\\htmlrtf0 "
    "{\\*\\htmltag72 </p>}}";
const std::string kTextRtf = "{\\rtf1\\ansi\\fromtext Hello\\par world}";
const std::string kNativeRtf = "{\\rtf1\\ansi Native {\\b bold}\\par}";

// The false marks a node that holds data and no children; nodes that contain others are written
// out with true.
Node Stream(const std::string& name, const std::string& data) {
    return Node{name, false, data, {}};
}
// The header argument is the size of the block before the property entries, which depends on the
// owner: 32 for the outer message, 24 for an attached message and 8 for an attachment. The pairs
// are property tag and value, with 0003 in the tag's low half for a 32-bit integer.
Node Top(size_t header, const std::vector<std::pair<uint32_t, uint32_t>>& longs = {}) {
    return Stream("__properties_version1.0", Properties(header, longs));
}
Node Rtf(const std::string& rtf) {
    return Stream("__substg1.0_10090102", CompressRtf(rtf));
}

// Returns an empty string when the file reads without error, so a caller looking for a message in
// the result fails then as well. Exceptions of another type pass through and fail the test.
std::string ErrorOf(const std::string& file, const MessageOptions& options = {}) {
    try {
        ReadMessage(file, options);
    } catch (const FormatError& e) {
        EXPECT_EQ(e.number(), 5);
        return e.what();
    }
    return "";
}

TEST(Message, BodySources) {
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        BodyKind kind;
        std::string html;
        std::string text;
    };
    // As UTF-16 this takes 10000 bytes, above the usual 4096-byte limit of the mini stream, so the
    // row covers a body stored in ordinary sectors.
    const std::string longBody(5000, 'b');
    // A stream name ending in 001E holds 8-bit text that needs a code page, one ending in 001F
    // holds UTF-16. Locale 1041 is Japanese, so 93 fa 96 7b is read as Shift-JIS. Internet code
    // page 50220 is itself a 7-bit encoding, yet the 8-bit body beside it must still be read as
    // Shift-JIS. Where PR_BODY is absent the text is derived from the HTML or RTF, as in
    // "a&amp;b", which becomes "a&b".
    const Case cases[] = {
        {"encapsulated html and PR_BODY",
         {Top(32), Rtf(kHtmlRtf), Stream("__substg1.0_1000001F", Utf16("Hi\r\n"))},
         BodyKind::kEncapsulatedHtml,
         "<p>Hi</p>",
         "Hi\r\n"},
        {"encapsulated html alone",
         {Top(32), Rtf(kHtmlRtf)},
         BodyKind::kEncapsulatedHtml,
         "<p>Hi</p>",
         "Hi"},
        {"encapsulated text",
         {Top(32), Rtf(kTextRtf)},
         BodyKind::kEncapsulatedText,
         "",
         "Hello\r\nworld"},
        {"native rtf", {Top(32), Rtf(kNativeRtf)}, BodyKind::kRtf, "", "Native bold"},
        {"PR_HTML over PR_BODY",
         {Top(32, {{0x3FDE0003, 65001}}), Stream("__substg1.0_10130102", "<b>\xC3\xA9</b>"),
          Stream("__substg1.0_1000001E", "x")},
         BodyKind::kHtml,
         "<b>\xC3\xA9</b>",
         "x"},
        {"PR_HTML alone",
         {Top(32), Stream("__substg1.0_10130102", "<p>a&amp;b</p>c")},
         BodyKind::kHtml,
         "<p>a&amp;b</p>c",
         "a&b\r\nc"},
        {"PR_BODY in the message code page",
         {Top(32, {{0x3FFD0003, 1251}}), Stream("__substg1.0_1000001E", "\xcf\xf0\xe8")},
         BodyKind::kText,
         "",
         "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"PR_BODY in the locale's code page",
         {Top(32, {{0x3FF10003, 1041}, {0x3FDE0003, 50220}}),
          Stream("__substg1.0_1000001E", "\x93\xfa\x96\x7b")},
         BodyKind::kText,
         "",
         "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"PR_BODY in the internet code page",
         {Top(32, {{0x3FDE0003, 50220}}), Stream("__substg1.0_1000001E", "\x93\xfa")},
         BodyKind::kText,
         "",
         "\xE6\x97\xA5"},
        {"long PR_BODY",
         {Top(32), Stream("__substg1.0_1000001F", Utf16(longBody))},
         BodyKind::kText,
         "",
         longBody},
        {"no body", {Top(32)}, BodyKind::kNone, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = CompoundWriter::Write(c.nodes);
        ASSERT_TRUE(IsCompoundFile(file));
        const MessageBody body = ReadMessage(file);
        EXPECT_EQ(body.kind, c.kind);
        EXPECT_EQ(body.html, c.html);
        EXPECT_EQ(body.text, c.text);
        // The RTF comes back exactly when the body was taken from it; the other rows must leave it
        // empty.
        EXPECT_EQ(!body.rtf.empty(), c.kind == BodyKind::kEncapsulatedHtml ||
                                         c.kind == BodyKind::kEncapsulatedText ||
                                         c.kind == BodyKind::kRtf);
    }
}

TEST(Message, SubjectAndAttachedMessages) {
    // An attached message is a node inside the attachment's node, with properties and streams of
    // its own, so the reader can treat it like the outer one apart from the shorter header.
    const Node inner{"__substg1.0_3701000D",
                     true,
                     "",
                     {Top(24), Stream("__substg1.0_0037001E", "Inner"), Rtf(kTextRtf)}};
    const Node attachment{
        "__attach_version1.0_#00000000",
        true,
        "",
        {Stream("__properties_version1.0", Properties(8, {{0x37050003, 5}})), inner}};
    // This attachment holds plain data and no message, so it must not add to the embedded list.
    const Node other{
        "__attach_version1.0_#00000001", true, "", {Stream("__substg1.0_37010102", "x")}};
    const std::string file =
        CompoundWriter::Write({Top(32), Stream("__substg1.0_0037001F", Utf16("Outer \xE9")),
                               Rtf(kNativeRtf), attachment, other});
    const MessageBody plain = ReadMessage(file);
    EXPECT_EQ(plain.subject, "Outer \xC3\xA9");
    // Attached messages are read only on request; the default leaves the list empty even though
    // the file has one.
    EXPECT_TRUE(plain.embedded.empty());
    MessageOptions options;
    options.embedded = true;
    const MessageBody body = ReadMessage(file, options);
    ASSERT_EQ(body.embedded.size(), 1u);
    EXPECT_EQ(body.embedded[0].subject, "Inner");
    EXPECT_EQ(body.embedded[0].kind, BodyKind::kEncapsulatedText);
    EXPECT_EQ(BodyKindName(body.embedded[0].kind), std::string("text"));
}

// Damaged files: each gives a clear error (or, for links that only lose entries, the rest),
// at once and without reading out of bounds (the tests run under the sanitizers).
TEST(Message, DamagedFiles) {
    // Long enough to lie in ordinary sectors: 6000 bytes fill twelve of 512, which gives the chain
    // that the cases below break.
    const std::string big(6000, 'z');
    const std::string good =
        CompoundWriter::Write({Top(32), Stream("__substg1.0_1000001E", big), Rtf(kNativeRtf)});
    // The undamaged file must read first, so that the errors below can be put down to the patches.
    ASSERT_EQ(ReadMessage(good).text, big);
    // The big stream's sectors follow the FAT sector; its chain is in FAT entries 1 to 12.
    const auto patched = [&good](size_t at, uint32_t v) {
        std::string f = good;
        PutLe32(f, at, v);
        return f;
    };
    const size_t fat = CompoundWriter::SectorOffset(0);
    std::string cut = good.substr(0, good.size() / 2);
    std::string badRtf =
        CompoundWriter::Write({Top(32), Stream("__substg1.0_10090102", std::string(20, '\x01'))});
    std::string wrongCrc = CompressRtf(kNativeRtf);
    // Offset 12 of the compressed RTF header holds the CRC; the data after it stays intact, which
    // is why the lenient read below can still succeed.
    PutLe32(wrongCrc, 12, 1);
    const std::string crcFile =
        CompoundWriter::Write({Top(32), Stream("__substg1.0_10090102", wrongCrc)});
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    // FAT entry n lies at fat + 4 * n and names the sector after n. Setting entry 5 to 2 makes the
    // chain run 2, 3, 4, 5, 2 and so on, while entry 12, the last, set to 1 sends the whole chain
    // round again. PutLe32 writes four bytes over two-byte header fields, so the byte-order case
    // also clears the sector shift, and the byte order must be the error reported.
    const Case cases[] = {
        {"not a compound file", "{\\rtf1 x}", "no compound-file signature"},
        {"no properties", CompoundWriter::Write({Stream("other", "x")}), "no message properties"},
        {"byte order", patched(28, 0xFFFF), "byte order"},
        {"sector shift", patched(30, 0x0007), "sector shift 7"},
        {"FAT sectors", patched(44, 1000000), "claims 1000000 allocation-table sectors"},
        {"looping chain", patched(fat + 4 * 5, 2), "chain of '__substg1.0_1000001E' does not end"},
        {"looping short chain", patched(fat + 4 * 12, 1), "loops or runs on"},
        {"chain out of range", patched(fat + 4 * 5, 0x00100000), "broken at sector 1048576"},
        {"directory out of range", patched(48, 0x7FFFFFF0), "chain of the directory"},
        {"cut in half", cut, "past the end of the file"},
        {"corrupt compressed RTF", badRtf, "compressed RTF:"},
        {"compressed RTF CRC", crcFile, "compressed RTF: CRC is 0x00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = ErrorOf(c.file);
        // The expected message is a fragment of the full one, and the actual error is printed when
        // it is not found.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    MessageOptions lenient;
    lenient.lenient = true;
    // Lenient reading accepts the wrong CRC and still returns the RTF.
    EXPECT_EQ(ReadMessage(crcFile, lenient).kind, BodyKind::kRtf);
    // Only the text wanted: PR_BODY is read, the broken RTF beside it is not.
    const std::string withBody = CompoundWriter::Write(
        {Top(32), Stream("__substg1.0_10090102", wrongCrc), Stream("__substg1.0_1000001E", "b")});
    MessageOptions textOnly;
    textOnly.textOnly = true;
    EXPECT_EQ(ReadMessage(withBody, textOnly).text, "b");
    EXPECT_NE(ErrorOf(withBody).find("CRC is"), std::string::npos);
    // Without PR_BODY the text has to come from the RTF, so even a text-only read meets the bad
    // CRC.
    EXPECT_NE(ErrorOf(crcFile, textOnly).find("CRC is"), std::string::npos);
}

TEST(Message, HugeDeclaredSizesAndLoopingTrees) {
    std::string file =
        CompoundWriter::Write({Top(32), Stream("__substg1.0_1000001E", std::string(6000, 'q'))});
    // The directory follows the stream's 12 sectors and the mini stream; find the entry by name.
    const std::string name = Utf16("__substg1.0_1000001E");
    // A directory entry begins with its name in UTF-16, so the position of the name is the start
    // of the entry, and the offsets below count from there.
    const size_t entry = file.find(name);
    ASSERT_NE(entry, std::string::npos);
    std::string huge = file;
    // The size field lies 120 bytes into the entry. The claimed size must be checked against the
    // file's length before memory is set aside for it.
    PutLe32(huge, entry + 120, 0xFFFFFF00);
    EXPECT_NE(ErrorOf(huge).find("claims 4294967040 bytes, more than the whole file"),
              std::string::npos);
    // A sibling link back to the entry itself, and a child link out of the directory.
    std::string looping = file;
    // The entry is number 1 in the directory, so this link points at itself, and a walk that kept
    // following it would not end. The bad links cost no data here: the stream is still found
    // whole.
    PutLe32(looping, entry + 72, 1);
    PutLe32(looping, entry + 76, 0x00FFFFFF);
    EXPECT_EQ(ReadMessage(looping).text.size(), 6000u);
}

TEST(Message, NestingDepthIsBounded) {
    Node message{
        "__substg1.0_3701000D", true, "", {Top(24), Stream("__substg1.0_0037001E", "deep")}};
    // Builds from the inside out: each round wraps the message so far in an attachment and that in
    // a new message. After 40 rounds, 40 attached messages lie below the outermost, past the limit
    // of 32.
    for (int level = 0; level < 40; ++level) {
        Node attachment{"__attach_version1.0_#00000000", true, "", {message}};
        message = Node{"__substg1.0_3701000D", true, "", {Top(24), attachment}};
    }
    std::vector<Node> top = message.children;
    // The outermost message becomes the file's root, so its properties, the first child, need the
    // longer header of 32 bytes.
    top[0] = Top(32);
    const std::string file = CompoundWriter::Write(top);
    ASSERT_FALSE(file.empty());
    // Unless attached messages are asked for, the depth does not matter and the file reads as a
    // message without a body.
    EXPECT_EQ(ReadMessage(file).kind, BodyKind::kNone);
    MessageOptions options;
    options.embedded = true;
    EXPECT_NE(ErrorOf(file, options).find("nest deeper than 32"), std::string::npos);
}

// The manifest's kinds: the body's source, PR_HTML and PR_BODY, the attached messages'.
TEST(Message, CorpusAgainstManifest) {
    std::ifstream manifest(MailCorpus() / "MANIFEST.tsv");
    if (!manifest) {
        GTEST_SKIP() << "no mail corpus at " << MailCorpus();
    }
    // Prefixes of the manifest's kind column. None is a prefix of another, so the order in which
    // they are tried makes no difference.
    const std::map<std::string, BodyKind> kinds = {
        {"html-encapsulated", BodyKind::kEncapsulatedHtml},
        {"text-encapsulated", BodyKind::kEncapsulatedText},
        {"native-rtf", BodyKind::kRtf},
    };
    std::string line;
    // Drops the first row, which holds no message.
    std::getline(manifest, line);
    int messages = 0;
    int bodies = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) {
            fields.push_back(field);
        }
        // The sixth field is read below, so shorter rows are skipped, along with files that are
        // not .msg.
        if (fields.size() < 6 || !fields[0].ends_with(".msg")) {
            continue;
        }
        SCOPED_TRACE(fields[0]);
        const std::string& kind = fields[5];
        MessageOptions options;
        options.embedded = true;
        const MessageBody body = ReadMessage(ReadFileBytes(MailCorpus() / fields[0]), options);
        ++messages;
        bodies += 1 + static_cast<int>(body.embedded.size());
        BodyKind expected = BodyKind::kNone;
        for (const auto& [name, value] : kinds) {
            if (kind.starts_with(name)) {
                expected = value;
            }
        }
        const bool prHtml = kind.find("PR_HTML") != std::string::npos;
        const bool prBody = kind.find("PR_BODY") != std::string::npos;
        // A body found in RTF takes precedence; failing that, PR_HTML comes before PR_BODY, the
        // order in which the reader must choose as well.
        if (expected == BodyKind::kNone) {
            expected = prHtml ? BodyKind::kHtml : prBody ? BodyKind::kText : BodyKind::kNone;
        }
        EXPECT_EQ(body.kind, expected);
        EXPECT_EQ(body.kind == BodyKind::kEncapsulatedHtml || body.kind == BodyKind::kHtml,
                  !body.html.empty());
        if (prBody) {
            EXPECT_FALSE(body.text.empty());
        }
        const size_t at = kind.find("embedded");
        if (at != std::string::npos) {
            const size_t colon = kind.find(':', at);
            // The count stands between the word, eight letters long, and the colon:
            // "embedded2:html" gives 2 here and "html" below. The kind ends at the next comma, or
            // at the end of the field if there is none.
            EXPECT_EQ(body.embedded.size(), std::stoul(kind.substr(at + 8, colon - at - 8)));
            const std::string inner = kind.substr(colon + 1, kind.find(',', colon) - colon - 1);
            for (const MessageBody& e : body.embedded) {
                EXPECT_EQ(BodyKindName(e.kind), inner == "html"   ? std::string("html")
                                                : inner == "text" ? std::string("text")
                                                                  : std::string("rtf"));
            }
        } else {
            EXPECT_TRUE(body.embedded.empty());
        }
    }
    // A manifest without a single matching row would otherwise pass without having tested
    // anything.
    EXPECT_GT(messages, 0);
    std::printf("messages: %d files, %d bodies\n", messages, bodies);
}

}  // namespace
}  // namespace plenq::test
