// Every document of the shared corpus converts without a crash; malformed ones may raise a
// run-time error, which is counted, not failed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "conversion.h"

namespace plenq::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF pairs and all byte values as stored, so the later Windows-1252 decoding
// sees the document exactly. A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Corpus, EveryFileConverts) {
    const fs::path root = PLENQ_CORPUS_DIR;
    if (!fs::is_directory(root)) {
        GTEST_SKIP() << "corpus folder " << root << " is absent";
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order; sorting makes the run order and the example named
    // for each error repeatable.
    std::sort(files.begin(), files.end());
    // An absent folder skips the test, but one that exists without files fails it.
    ASSERT_FALSE(files.empty());

    size_t converted = 0;
    std::map<int, std::vector<std::string>> errors;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::u16string rtf = DecodeWindows1252(ReadBytes(file));
        try {
            // Both overloads agree, and the state is clean for the next document.
            const std::u16string html = ConvertAllWays(rtf, u"");
            // The returned HTML is dropped: only the agreement between the ways is checked. An
            // error raised here still lists the file under errors, uncounted as converted.
            ConvertAllWays(rtf, u"+CR+F=3-FF-ESC");
            // Runs after the conversion with options, so a setting left over from that one would
            // make this HTML differ from the first.
            EXPECT_EQ(ConvertRTF(rtf, u""), html);
            ++converted;
        } catch (const RunTimeError& e) {
            errors[e.number()].push_back(fs::relative(file, root).string());
        }
    }
    std::string summary;
    for (const auto& [number, names] : errors) {
        // front() is valid because an entry comes into being only when a name is pushed into it.
        summary += "  error " + std::to_string(number) + ": " + std::to_string(names.size()) +
                   " files, e.g. " + names.front() + "\n";
    }
    std::printf("corpus: %zu files, %zu converted\n%s", files.size(), converted, summary.c_str());
    for (const auto& [number, names] : errors) {
        EXPECT_TRUE(number == 5 || number == 6 || number == 9 || number == 13)
            << "unexpected error number " << number;
    }
}

}  // namespace
}  // namespace plenq::test
