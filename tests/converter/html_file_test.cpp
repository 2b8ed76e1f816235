// The HTML written into files: at their places by several threads into a regular file, in
// order into a pipe, through a temporary file into a named one, and nothing left behind when
// the conversion fails after some of the HTML was final.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include <plenq/converter.h>

#include "converter/convert_rtf.h"
#include "converter/html_file.h"

namespace plenq {
namespace {

namespace fs = std::filesystem;

// About `size` bytes in paragraphs whose HTML differs widely in size: hidden text, plain
// text, a tag for every character.
std::string MixedDocument(size_t size) {
    std::string doc =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\r\n";
    std::mt19937 random(11);
    while (doc.size() < size) {
        switch (random() % 3) {
            case 0:
                for (int k = 0; k < 300; ++k) {
                    doc += "\\pard\\v nothing to see\\v0\\par\r\n";
                }
                break;
            case 1:
                doc += "\\pard ";
                for (int k = 0; k < 2000; ++k) {
                    doc += "caf\\'e9 & <words> ";
                }
                doc += "\\par\r\n";
                break;
            default:
                doc += "\\pard\\f1 ";
                for (int k = 0; k < 3000; ++k) {
                    doc += "\\b\\cf1 x\\b0\\i y\\i0 ";
                }
                doc += "\\par\r\n";
        }
    }
    return doc;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

class HtmlFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("plenq-html-file-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(HtmlFile, PiecesAtTheirPlacesAfterWhatTheFileHeld) {
    const std::string doc = MixedDocument(9u << 20) + "}";
    const std::string whole = ConvertRtfToHtml(doc, HtmlOptions{});
    const std::string before = "<!-- written first -->";
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        HtmlOptions options;
        options.threads = threads;
        const fs::path path = folder_ / "out.html";
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
        EXPECT_EQ(ConvertRtfToHtmlFile(doc, options, fd), whole.size()) << threads;
        // The offset stands after the HTML, where the caller writes on.
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(before.size() + whole.size()));
        ASSERT_EQ(write(fd, "\n", 1), 1);
        close(fd);
        EXPECT_TRUE(ReadAll(path) == before + whole + "\n") << threads << " threads";
        EXPECT_TRUE(ConvertRtfToHtmlFromUtf8File(doc, options, path.string()) == whole.size());
        EXPECT_TRUE(ReadAll(path) == whole) << threads << " threads, by name";
        // A file opened for appending ignores offsets: the pieces go to it in order.
        const int appending = open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(appending, 0);
        EXPECT_EQ(ConvertRtfToHtmlFile(doc, options, appending), whole.size()) << threads;
        close(appending);
        EXPECT_TRUE(ReadAll(path) == whole + whole) << threads << " threads, appending";
    }
}

TEST_F(HtmlFile, PipesTakeThePiecesInOrder) {
    const std::string doc = MixedDocument(6u << 20) + "}";
    HtmlOptions options;
    options.threads = 4;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string read;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
            read.append(buffer, static_cast<size_t>(n));
        }
    });
    const uint64_t written = ConvertRtfToHtmlFile(doc, options, ends[1]);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    const std::string whole = ConvertRtfToHtml(doc, HtmlOptions{});
    EXPECT_EQ(written, whole.size());
    EXPECT_TRUE(read == whole);
}

TEST_F(HtmlFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
    const fs::path path = folder_ / "kept.html";
    std::ofstream(path) << "as it was";
    HtmlOptions options;
    options.threads = 4;
    // An error of the document's own, found before anything is written.
    EXPECT_THROW(ConvertRtfToHtmlFile(MixedDocument(6u << 20) + "\\fs99999999999 x}", options,
                                      path.string()),
                 RunTimeError);
    // A conversion stopped near its end, after many pieces were final and written: a long
    // last paragraph (no chunk starts inside it) costs the code lists more than the limit
    // leaves, while the part before it costs every run less than it does one pass. The part
    // before it gives more HTML than may wait for the writer thread, so that some of it is
    // written whenever that thread gets to run.
    std::string plain = "{\\rtf1\\ansi ";
    while (plain.size() < (6u << 20)) {
        plain += "\\pard plain words & more words\\par\r\n";
    }
    std::string costly = plain;
    std::string tail = "{\\rtf1 ";
    for (int k = 0; k < 300000; ++k) {
        costly += "\\b\\i\\ul x\\plain ";
        tail += "\\b\\i\\ul x\\plain ";
    }
    costly += "}";
    tail += "}";
    const auto workOf = [](const std::string& rtf) {
        uint64_t work = 0;
        converter::ConversionControl measure;
        measure.codeListWork = &work;
        converter::ConvertRtfToHtml(rtf, HtmlOptions{}, measure);
        return work;
    };
    const uint64_t plainWork = workOf(plain + "}");
    const uint64_t tailWork = workOf(tail);
    ASSERT_GT(tailWork, 3 * plainWork);
    converter::ConversionControl limited;
    limited.codeListStepLimit = plainWork + tailWork / 2;
    for (unsigned threads : {1u, 4u}) {
        options.threads = threads;
        EXPECT_ANY_THROW(converter::ConvertRtfToHtmlFile(costly, options, path.string(), limited))
            << threads;
        // Into an open file the pieces before the error are there: the error came late.
        const fs::path open = folder_ / "open.html";
        const int fd = ::open(open.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_ANY_THROW(converter::ConvertRtfToHtmlFile(costly, options, fd, limited)) << threads;
        close(fd);
        EXPECT_GT(fs::file_size(open), 1u << 20) << threads;
        fs::remove(open);
    }
    const std::string cheap = plain + "}";
    // Writing fails.
    const int full = open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_THROW(ConvertRtfToHtmlFile(cheap, options, full), std::system_error);
        close(full);
    }
    EXPECT_TRUE(ReadAll(path) == "as it was");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        static_cast<void>(entry);
        ++files;
    }
    EXPECT_EQ(files, 1u);
    // A folder that is not there.
    EXPECT_THROW(ConvertRtfToHtmlFile(cheap, options, (folder_ / "none" / "x.html").string()),
                 std::system_error);
}

}  // namespace
}  // namespace plenq
