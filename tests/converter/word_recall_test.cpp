// The HTML keeps the words of the document: over the shared corpus, the words of `html` (tags
// removed, references decoded) against the words of `text`, counted with multiplicity. A word
// is a run of letters and digits, case-folded; each CJK character is a word of its own. The
// test prints every document that loses words, with the words lost and where they stand in
// the RTF, and fails when the recall over the corpus falls below what the converter reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_encoding.h"
#include "converter/char_entities.h"
#include "plenq/converter.h"
#include "plenq/plaintext.h"

namespace plenq::test {
namespace {

namespace fs = std::filesystem;

// The recall over the corpus that the converter reaches (99.95%), and the documents of 50
// words or more that lose more than 2%, with the reason.
constexpr double kMinimumRecall = 0.9994;
constexpr const char* kKnownLosses[] = {
    // Spaces stand between "{" and "\rtf1": the plain-text reader takes the file for plain
    // text and shows its control words, which the converter reads as RTF.
    "d0rianb+rtf-parser/resources__tests__RTF-test.rtf",
    // Hidden text ("\v") is shown in the HTML, as the legacy output shows it, and joins the
    // words before it ("alpha" and the hidden "entry" give "alphaentry").
    "erdomke+RtfPipe/RtfPipe.Tests__Files__rtf2xml__toc.rtf",
};

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsCjk(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

// The words of a text given as code points, case-folded, in order.
std::vector<std::u32string> WordsOf(const std::u32string& text) {
    std::vector<std::u32string> words;
    std::u32string word;
    auto end = [&] {
        if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    };
    for (char32_t c : text) {
        if (IsCjk(c)) {
            end();
            words.push_back(std::u32string(1, c));
        } else if (std::iswalnum(static_cast<wint_t>(c))) {
            word.push_back(static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))));
        } else {
            end();
        }
    }
    end();
    return words;
}

std::u32string CodePoints(std::string_view utf8) {
    std::u32string out;
    for (size_t pos = 0; pos < utf8.size();) {
        size_t length = 1;
        out.push_back(DecodeUtf8Char(utf8, pos, length));
        pos += length;
    }
    return out;
}

std::string Utf8(const std::u32string& text) {
    std::u16string units;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return EncodeUtf8(units);
}

// The names of the references the converter writes, with their characters.
std::map<std::string, char32_t> EntityNames() {
    std::map<std::string, char32_t> names = {
        {"amp", U'&'},        {"lt", U'<'},         {"gt", U'>'},         {"quot", U'"'},
        {"nbsp", U'\u00A0'},  {"mdash", U'\u2014'}, {"ndash", U'\u2013'}, {"emsp", U'\u2003'},
        {"ensp", U'\u2002'},  {"ldquo", U'\u201C'}, {"rdquo", U'\u201D'}, {"lsquo", U'\u2018'},
        {"rsquo", U'\u2019'}, {"zwj", U'\u200D'},   {"zwnj", U'\u200C'},
    };
    const char* hex = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        const char code[2] = {hex[b / 16], hex[b % 16]};
        const std::string_view reply = converter::GetCharEntity(std::string_view(code, 2));
        if (reply.size() > 2 && reply.front() == '&' && reply.back() == ';' && reply[1] != '#') {
            names.emplace(std::string(reply.substr(1, reply.size() - 2)),
                          Windows1252Char(static_cast<unsigned char>(b)));
        }
    }
    return names;
}

// The text of the HTML: tags removed, references decoded. Unknown names
// are collected and break words.
std::u32string HtmlText(const std::string& html, const std::map<std::string, char32_t>& names,
                        std::map<std::string, int>& unknown) {
    std::u32string text;
    const std::u32string points = CodePoints(html);
    for (size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c == U'<') {
            // Inline tags join the text around them; line breaks, list items and tables
            // separate it.
            std::string tag;
            while (i < points.size() && points[i] != U'>') {
                if (points[i] != U'<' && points[i] != U'/' && tag.size() < 8) {
                    tag.push_back(static_cast<char>(points[i]));
                }
                ++i;
            }
            const std::string name = tag.substr(0, tag.find(' '));
            if (name == "br" || name == "li" || name == "table" || name == "tr" || name == "td") {
                text.push_back(U' ');
            }
            continue;
        }
        if (c != U'&') {
            text.push_back(c);
            continue;
        }
        size_t e = i + 1;
        while (e < points.size() && e - i < 12 && points[e] != U';') {
            ++e;
        }
        if (e >= points.size() || points[e] != U';') {
            text.push_back(c);
            continue;
        }
        std::string name;
        for (size_t k = i + 1; k < e; ++k) {
            name.push_back(static_cast<char>(points[k]));
        }
        if (name.size() > 1 && name[0] == '#') {
            const bool isHex = name[1] == 'x' || name[1] == 'X';
            text.push_back(static_cast<char32_t>(
                std::stoul(name.substr(isHex ? 2 : 1), nullptr, isHex ? 16 : 10)));
        } else if (const auto it = names.find(name); it != names.end()) {
            text.push_back(it->second);
        } else {
            ++unknown[name];
            text.push_back(U' ');
        }
        i = e;
    }
    return text;
}

struct Loss {
    std::string name;
    size_t words = 0;
    size_t lost = 0;
    std::vector<std::u32string> missing;  // in the order of the text, each once
};

// Where a word stands in the RTF: its first occurrence as Windows-1252 bytes, with context.
std::string Where(const std::string& rtf, const std::u32string& word) {
    std::string bytes;
    for (char32_t c : word) {
        const int b = c < 0x10000 ? Windows1252Byte(static_cast<char16_t>(c)) : -1;
        if (b < 0) {
            return "(not written literally)";
        }
        bytes.push_back(static_cast<char>(b));
    }
    std::string lower = rtf;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    });
    const size_t at = lower.find(bytes);
    if (at == std::string::npos) {
        return "(not written literally)";
    }
    const size_t from = at < 40 ? 0 : at - 40;
    std::string context = rtf.substr(from, at + bytes.size() + 20 - from);
    for (char& ch : context) {
        if (ch == '\r' || ch == '\n' || static_cast<unsigned char>(ch) < 0x20) {
            ch = ' ';
        }
    }
    return "at " + std::to_string(at) + ": ..." + context + "...";
}

TEST(WordRecall, HtmlKeepsTheWordsOfTheText) {
    const fs::path root = PLENQ_CORPUS_DIR;
    if (!fs::is_regular_file(root / "MANIFEST.tsv")) {
        GTEST_SKIP() << "corpus folder " << root << " is absent";
    }
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr &&
        std::setlocale(LC_CTYPE, "en_US.UTF-8") == nullptr) {
        GTEST_SKIP() << "no UTF-8 locale for the classes of characters";
    }
    const std::map<std::string, char32_t> names = EntityNames();
    std::map<std::string, int> unknown;
    std::istringstream manifest(ReadBytes(root / "MANIFEST.tsv"));
    std::string line;
    std::getline(manifest, line);  // the heading
    size_t documents = 0, total = 0, lost = 0;
    std::vector<Loss> losses;
    while (std::getline(manifest, line)) {
        const std::string name = line.substr(0, line.find('\t'));
        if (name.empty() || name.starts_with("_nonrtf/")) {
            continue;
        }
        const std::string rtf = ReadBytes(root / name);
        ++documents;
        std::string html;
        try {
            html = ConvertRtfToHtml(rtf);
        } catch (const std::exception&) {
            html.clear();  // a failed conversion keeps nothing
        }
        const std::vector<std::u32string> textWords = WordsOf(CodePoints(ExtractPlainText(rtf)));
        std::map<std::u32string, long> left;
        for (const std::u32string& w : WordsOf(HtmlText(html, names, unknown))) {
            ++left[w];
        }
        Loss loss{name, textWords.size(), 0, {}};
        for (const std::u32string& w : textWords) {
            if (--left[w] < 0) {
                ++loss.lost;
                if (std::find(loss.missing.begin(), loss.missing.end(), w) == loss.missing.end()) {
                    loss.missing.push_back(w);
                }
            }
        }
        total += loss.words;
        lost += loss.lost;
        if (loss.lost > 0) {
            losses.push_back(std::move(loss));
        }
    }
    ASSERT_GT(documents, 0u);
    std::sort(losses.begin(), losses.end(),
              [](const Loss& a, const Loss& b) { return a.lost * b.words > b.lost * a.words; });
    for (const Loss& loss : losses) {
        std::printf("%6.2f%% of %zu words lost (%zu): %s\n", 100.0 * loss.lost / loss.words,
                    loss.words, loss.lost, loss.name.c_str());
        const std::string rtf = ReadBytes(root / loss.name);
        for (size_t k = 0; k < loss.missing.size() && k < 8; ++k) {
            std::printf("    %s %s\n", Utf8(loss.missing[k]).c_str(),
                        Where(rtf, loss.missing[k]).c_str());
        }
        if (loss.missing.size() > 8) {
            std::printf("    ... and %zu more\n", loss.missing.size() - 8);
        }
    }
    for (const auto& [name, count] : unknown) {
        std::printf("unknown reference &%s; (%d)\n", name.c_str(), count);
    }
    const double recall = total == 0 ? 1.0 : 1.0 - static_cast<double>(lost) / total;
    std::printf("word recall: %zu documents, %zu words, %zu lost, %.4f%%\n", documents, total, lost,
                100.0 * recall);
    EXPECT_GE(recall, kMinimumRecall);
    for (const Loss& loss : losses) {
        const bool known = std::find(std::begin(kKnownLosses), std::end(kKnownLosses), loss.name) !=
                           std::end(kKnownLosses);
        if (loss.words >= 50 && 50 * loss.lost > loss.words) {
            EXPECT_TRUE(known) << loss.name << " loses " << loss.lost << " of " << loss.words;
        }
    }
}

}  // namespace
}  // namespace plenq::test
