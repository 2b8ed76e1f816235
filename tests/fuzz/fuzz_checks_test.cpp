// The fuzz programs' checks (fuzz/entry_point_checks.h) on the documents of the corpus, on the
// programs' own seeds (fuzz/seeds/PROGRAM/) and on the inputs a fuzz program once failed on:
// tests/fuzz/findings/PROGRAM/NAME, minimised and named after what they caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/entry_point_checks.h"
#include "fuzz/html5_checks.h"
#include "fuzz/mail_checks.h"

namespace plenq::fuzz {
namespace {

using Check = void (*)(const uint8_t*, size_t);

// One fuzz program and the check it runs. The name also serves as a folder name under fuzz/seeds
// and tests/fuzz/findings and as the suffix of a parameterised test, so it has to match the
// folders and keep to letters, digits and underscores, as GoogleTest requires.
struct Program {
    const char* name;
    Check check;
};

// The order matters: the corpus suite below picks its programs by index, so an entry inserted
// ahead of another changes which checks run there. Append new programs at the end.
const Program kPrograms[] = {
    {"convert_rtf_bytes", CheckConvertRtfBytes},
    {"convert_rtf_utf16", CheckConvertRtfUtf16},
    {"plain_text", CheckPlainText},
    {"ini_settings", CheckIniSettings},
    {"code128", CheckCode128},
    {"text_decoding", CheckTextDecoding},
    {"decompress_rtf", CheckDecompressRtf},
    {"deencapsulate", CheckDeencapsulate},
    {"read_msg", CheckReadMessage},
    {"html5", CheckHtml5},
};

// Binary mode keeps line ends and control bytes as they are on disk. A file that can't be opened
// gives an empty string, so the check then runs on empty input.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Turns a CheckFailure into a non-fatal failure, so the caller's loop goes on to the next file.
// Other exceptions pass through and end the test; the trace adds the file's path to failures
// reported in here.
void ExpectChecksPass(Check check, const std::filesystem::path& file) {
    SCOPED_TRACE(file.string());
    const std::string bytes = ReadBytes(file);
    try {
        check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const CheckFailure& failure) {
        ADD_FAILURE() << failure.what();
    }
}

class CorpusDocuments : public testing::TestWithParam<Program> {};

TEST_P(CorpusDocuments, PassEveryCheck) {
    const std::filesystem::path corpus = PLENQ_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "no corpus at " << corpus;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        // The recursive iterator also yields the directories it descends into, which have no bytes
        // to check.
        if (entry.is_regular_file()) {
            ExpectChecksPass(GetParam().check, entry.path());
        }
    }
}

// Indexes 0, 1, 2 and 9 are convert_rtf_bytes, convert_rtf_utf16, plain_text and html5.
INSTANTIATE_TEST_SUITE_P(FuzzChecks, CorpusDocuments,
                         testing::Values(kPrograms[0], kPrograms[1], kPrograms[2], kPrograms[9]),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

// The mail readers' checks on the mail corpus: its messages, its streams, and the seeds.
TEST(FuzzChecks, MailCorpusPasses) {
    const std::filesystem::path corpus = PLENQ_MAIL_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "no mail corpus at " << corpus;
    }
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string extension = entry.path().extension().string();
        // The comparison is case-sensitive, and files with other extensions are passed over.
        if (extension == ".msg") {
            ExpectChecksPass(CheckReadMessage, entry.path());
        } else if (extension == ".lzfu") {
            ExpectChecksPass(CheckDecompressRtf, entry.path());
        }
    }
    const std::filesystem::path seeds = std::filesystem::path(PLENQ_SOURCE_DIR) / "fuzz/seeds";
    for (const Program& p : kPrograms) {
        // directory_iterator throws on a folder that doesn't exist, so a program without seeds is
        // passed over first.
        if (std::filesystem::is_directory(seeds / p.name)) {
            for (const auto& entry : std::filesystem::directory_iterator(seeds / p.name)) {
                ExpectChecksPass(p.check, entry.path());
            }
        }
    }
}

TEST(FuzzChecks, EarlierFindingsPass) {
    const std::filesystem::path findings =
        std::filesystem::path(PLENQ_SOURCE_DIR) / "tests/fuzz/findings";
    for (const Program& p : kPrograms) {
        // The folder's name selects the check, so a new finding needs only a file in its program's
        // folder.
        const std::filesystem::path dir = findings / p.name;
        if (!std::filesystem::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            ExpectChecksPass(p.check, entry.path());
        }
    }
}

}  // namespace
}  // namespace plenq::fuzz
