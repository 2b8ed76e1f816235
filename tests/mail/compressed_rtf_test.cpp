// Compressed RTF: the format's own example, every header fault named, corrupt data, the
// round trip of the compressor, and the streams of the mail corpus.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include <plenq/mail.h>

#include "mail/compound_file.h"
#include "mail/mail_detail.h"
#include "mail_files.h"

namespace plenq::test {
namespace {

// The example stream of the format's documentation and the RTF it holds.
const std::string kExample(
    "\x2d\x00\x00\x00\x2b\x00\x00\x00\x4c\x5a\x46\x75\xf1\xc5\xc7\xa7\x03\x00\x0a\x00\x72\x63"
    "\x70\x67\x31\x32\x35\x42\x32\x0a\xf3\x20\x68\x65\x6c\x09\x00\x20\x62\x77\x05\xb0\x6c\x64"
    "\x7d\x0a\x80\x0f\xa0",
    49);
const std::string kExampleRtf = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";

std::string ErrorOf(const std::string& stream, bool lenient = false) {
    try {
        DecompressRtf(stream, lenient);
    } catch (const FormatError& e) {
        EXPECT_EQ(e.number(), 5);
        return e.what();
    }
    return "";
}

// A stored stream with a correct header.
std::string Mela(const std::string& rtf) {
    std::string s(16, '\0');
    PutLe32(s, 0, static_cast<uint32_t>(rtf.size() + 12));
    PutLe32(s, 4, static_cast<uint32_t>(rtf.size()));
    s.replace(8, 4, "MELA");
    return s + rtf;
}

TEST(CompressedRtf, DecompressesTheFormatsExample) {
    EXPECT_TRUE(IsCompressedRtf(kExample));
    EXPECT_EQ(DecompressRtf(kExample), kExampleRtf);
    EXPECT_EQ(DecompressRtf(Mela(kExampleRtf)), kExampleRtf);
    // The dictionary holds CR before LF: a reader with the two swapped gets other bytes.
    const std::string crlf = CompressRtf("x\r\n\\par y");
    EXPECT_EQ(DecompressRtf(crlf), "x\r\n\\par y");
}

TEST(CompressedRtf, NamesEachHeaderFault) {
    struct Case {
        const char* name;
        std::string stream;
        const char* message;  // part of the error
        std::string lenient;  // what the lenient reading gives ("-": still an error)
    };
    const auto patched = [](std::string s, size_t at, uint32_t v) {
        PutLe32(s, at, v);
        return s;
    };
    std::string noEnd = CompressRtf(kExampleRtf);
    noEnd.resize(noEnd.size() - 2);  // the end mark is the last item
    PutLe32(noEnd, 0, static_cast<uint32_t>(noEnd.size() - 4));
    PutLe32(noEnd, 12, detail::CompressedRtfCrc(std::string_view(noEnd).substr(16)));
    // A reference to 16 bytes back, first thing: the dictionary's unwritten part.
    std::string early("\x01\xFF\x0F", 3);
    std::string before = std::string(16, '\0') + early;
    PutLe32(before, 0, static_cast<uint32_t>(before.size() - 4));
    PutLe32(before, 4, 2);
    before.replace(8, 4, "LZFu");
    PutLe32(before, 12, detail::CompressedRtfCrc(early));
    const std::string mela = Mela(kExampleRtf);
    const Case cases[] = {
        {"short", kExample.substr(0, 15), "fewer than its 16-byte header", "-"},
        {"mark", patched(kExample, 8, 0x41414141), "the mark is 0x41414141 (\"AAAA\")",
         kExampleRtf},
        {"compsize", patched(kExample, 0, 33), "COMPSIZE is 33, the stream holds 45", kExampleRtf},
        {"crc", patched(kExample, 12, 0), "CRC is 0x00000000, the data gives 0xA7C7C5F1",
         kExampleRtf},
        {"rawsize", patched(kExample, 4, 44), "RAWSIZE is 44, the data gives 43", kExampleRtf},
        {"huge rawsize", patched(kExample, 4, 0xFFFFFFFF), "RAWSIZE is 4294967295", kExampleRtf},
        {"cut short", noEnd, "without its end mark", kExampleRtf},
        {"cut short header", kExample.substr(0, 40), "COMPSIZE is 45, the stream holds 36",
         kExampleRtf.substr(0, 36)},
        {"before anything", before, "never written", "-"},
        {"MELA compsize", patched(mela, 0, 43), "COMPSIZE is 43, the stream holds 55", kExampleRtf},
        {"MELA crc", patched(mela, 12, 7), "0 is due for an uncompressed (MELA) stream",
         kExampleRtf},
        {"MELA rawsize", patched(mela, 4, 1000), "RAWSIZE is 1000, the uncompressed (MELA)",
         kExampleRtf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(ErrorOf(c.stream).find(c.message), std::string::npos) << ErrorOf(c.stream);
        if (c.lenient == "-") {
            EXPECT_NE(ErrorOf(c.stream, true), "");
        } else {
            EXPECT_EQ(DecompressRtf(c.stream, true), c.lenient);
        }
    }
}

TEST(CompressedRtf, RoundTripsWithValidHeaders) {
    std::string every;
    for (int i = 0; i < 256; ++i) {
        every.push_back(static_cast<char>(i));
    }
    std::string wide;  // repeats further back than the window reaches
    uint32_t seed = 1;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245 + 12345;
        wide += (seed >> 16) % 7 == 0 ? std::string("{\\b bold}")
                                      : std::string(1, 'a' + (seed >> 20) % 26);
    }
    const std::string cases[] = {
        "",
        "{",
        kExampleRtf,
        "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}",  // the dictionary itself
        std::string(5000, 'x'),                              // runs that overlap their source
        every + every,
        wide,
    };
    for (const std::string& rtf : cases) {
        SCOPED_TRACE(rtf.size());
        const std::string stream = CompressRtf(rtf);
        EXPECT_EQ(GetLe32(stream, 0), stream.size() - 4);
        EXPECT_EQ(GetLe32(stream, 4), rtf.size());
        EXPECT_EQ(stream.substr(8, 4), "LZFu");
        EXPECT_EQ(DecompressRtf(stream), rtf);  // checks the CRC and both sizes too
    }
    EXPECT_LT(CompressRtf(std::string(5000, 'x')).size(), 700u);
}

// The body streams (PR_RTF_COMPRESSED) of a message and of the messages attached to it.
void CollectBodyStreams(const detail::CompoundFile& file, uint32_t storage, const std::string& path,
                        std::vector<std::pair<std::string, std::string>>& streams) {
    for (uint32_t child : file.Children(storage)) {
        const auto& entry = file.Entries()[child];
        std::string upper = entry.name;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (entry.type == detail::CompoundFile::Type::kStream && upper == "__SUBSTG1.0_10090102") {
            streams.emplace_back(path + "/" + entry.name, file.ReadStream(child));
        } else if (entry.type == detail::CompoundFile::Type::kStorage &&
                   (upper.starts_with("__ATTACH_VERSION1.0_#") ||
                    upper == "__SUBSTG1.0_3701000D")) {
            CollectBodyStreams(file, child, path + "/" + entry.name, streams);
        }
    }
}

// Every stream of the corpus decompresses with its header checked (the MELA stream that
// leaves its header out of COMPSIZE with lenient), and compresses back to a valid stream of
// about its size.
TEST(CompressedRtf, CorpusStreams) {
    std::vector<std::pair<std::string, std::string>> streams;  // name, stream
    for (const auto& file : MailCorpusFiles(".lzfu")) {
        streams.emplace_back(file.filename().string(), ReadFileBytes(file));
    }
    for (const auto& file : MailCorpusFiles(".msg")) {
        const std::string bytes = ReadFileBytes(file);
        const detail::CompoundFile compound(bytes);
        CollectBodyStreams(compound, detail::CompoundFile::kRoot, file.filename().string(),
                           streams);
    }
    if (streams.empty()) {
        GTEST_SKIP() << "no mail corpus at " << MailCorpus();
    }
    size_t original = 0;
    size_t ours = 0;
    for (const auto& [name, stream] : streams) {
        SCOPED_TRACE(name);
        const bool quirk = name == "MELA.lzfu";
        EXPECT_EQ(ErrorOf(stream).empty(), !quirk) << ErrorOf(stream);
        const std::string rtf = DecompressRtf(stream, quirk);
        EXPECT_TRUE(rtf.starts_with("{\\rtf1"));
        const std::string again = CompressRtf(rtf);
        EXPECT_EQ(DecompressRtf(again), rtf);
        if (stream.substr(8, 4) == "LZFu") {
            original += stream.size();
            ours += again.size();
            EXPECT_LE(again.size(), stream.size() * 5 / 4);
        }
    }
    EXPECT_LE(ours, original * 11 / 10);
    std::printf("compressed RTF: %zu streams, %zu bytes, compressed again %zu bytes\n",
                streams.size(), original, ours);
}

}  // namespace
}  // namespace plenq::test
