// What Windows' profile functions give, one case per line: the file before, one operation, and
// the value read or the file after. The engine's tests (tests/settings) and the ini command's
// (tests/cli) run every case. The numbers are those of the README's list of Windows behaviours.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "settings/ini_file_engine.h"

namespace plenq::windows_ini {

namespace fs = std::filesystem;
using ini::NullableBytes;
using namespace std::string_literals;

enum class Op { kRead, kReadKeys, kReadSections, kWrite, kDeleteKey, kDeleteSection };

constexpr std::nullopt_t kNoFile = std::nullopt;
constexpr std::nullopt_t kNull = std::nullopt;

struct Case {
    int behaviour;
    std::optional<std::string> before;  // the file's bytes, kNoFile when there is none
    Op op;
    NullableBytes section;
    NullableBytes key;
    NullableBytes text;    // the value written, or the default of a read
    std::string expected;  // the bytes read (names of a list each ended by a NUL), or the file
    uint32_t size = 1024;  // buffer size of a read; the tool always reads 1024
};

// A file with the UTF-16LE byte order mark, then `text`.
inline std::string Utf16Le(std::u16string_view text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

inline std::string Utf16Be(std::u16string_view text) {
    std::string bytes("\xFE\xFF", 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

inline const std::string kLong(1500, 'x');
inline const std::string kBinary = "\0\x01 junk\0\r\nx\0=1\r\n;\0\r\n[S]\r\nk=1\r\n"s;
inline const std::string kBinaryHead = kBinary.substr(0, kBinary.find("[S]"));
inline const std::string kUnicode = Utf16Le(u"[S]\r\nk=caf\u00E9 \u4E2D\r\n;\u4E2D\r\n");

inline const Case kCases[] = {
    // Spaces around key and section names are removed, on write as on read.
    {1, kNoFile, Op::kWrite, "S", " key ", "v", "[S]\r\nkey=v\r\n"},
    {1, "[S]\r\nkey=1\r\n", Op::kRead, "S", "  key ", "d", "1"},
    {1, "[S]\r\n key =1\r\n", Op::kWrite, "S", "key", "2", "[S]\r\n key =2\r\n"},
    {2, kNoFile, Op::kWrite, " sec ", "k", "v", "[sec]\r\nk=v\r\n"},
    {2, "[ sec ]\r\nk=v\r\n", Op::kRead, "sec ", "k", "d", "v"},
    // Only spaces: a tab, VT, CR or LF is part of the name.
    {3, "[SectionName]\r\nk=v\r\n", Op::kRead, "\tSectionName", "k", "d", "d"},
    {3, "[SectionName]\r\nk=v\r\n", Op::kRead, "SectionName\v", "k", "d", "d"},
    {3, "[SectionName]\r\nk=v\r\n", Op::kRead, "SectionName", "k\r", "d", "d"},
    {3, "[SectionName]\r\nk=v\r\n", Op::kRead, "SectionName", "\nk", "d", "d"},
    {3, kNoFile, Op::kWrite, "\tT ", " \tk", "v", "[\tT]\r\n\tk=v\r\n"},
    {3, "[S]\r\n\tk=v\r\n", Op::kRead, "S", "k", "d", "d"},
    {3, "[S]\r\n\tk=v\r\n", Op::kRead, "S", "\tk", "d", "v"},
    // Values are written as given.
    {4, kNoFile, Op::kWrite, "S", "k", " value ", "[S]\r\nk= value \r\n"},
    {4, "[S]\r\nk=1\r\n", Op::kWrite, "S", "k", "\t v \t", "[S]\r\nk=\t v \t\r\n"},
    // A default loses its trailing spaces, nothing else.
    {5, "[S]\r\n", Op::kRead, "S", "none", "  dflt  ", "  dflt"},
    {5, "[S]\r\n", Op::kRead, "S", "none", "\tdflt\t ", "\tdflt\t"},
    // A rewritten last line without a line end gets CR LF.
    {6, "[S]\r\nk=1", Op::kWrite, "S", "K", "2", "[S]\r\nk=2\r\n"},
    {6, "[S]\r\nnoeq", Op::kWrite, "S", "noeq", "1", "[S]\r\nnoeq=1\r\n"},
    {6, "[S]\r\nk=1", Op::kWrite, "S", "n", "2", "[S]\r\nk=1\r\nn=2\r\n"},
    {6, "[S]", Op::kWrite, "S", "n", "2", "[S]\r\nn=2\r\n"},
    // "[]" is the section with the empty name.
    {7, kNoFile, Op::kWrite, "", "k", "v", "[]\r\nk=v\r\n"},
    {7, "[A]\r\na=1\r\n[]\r\nk=v\r\n", Op::kRead, "", "k", "d", "v"},
    {7, "[A]\r\na=1\r\n[]\r\nk=v\r\n", Op::kReadKeys, "", kNull, "d", "k\0"s},
    {7, "[]\r\nk=v\r\n", Op::kWrite, "  ", "k", "w", "[]\r\nk=w\r\n"},
    // Lines before the first header belong to no section.
    {8, "top=1\r\n[A]\r\na=1\r\n", Op::kRead, "", "top", "d", "d"},
    {8, "top=1\r\n[A]\r\na=1\r\n", Op::kRead, "A", "top", "d", "d"},
    {8, "top=1\r\n[A]\r\na=1\r\n", Op::kReadKeys, "", kNull, "d", "d"},
    {8, "top=1\r\n[A]\r\na=1\r\n", Op::kWrite, "", "top", "2",
     "top=1\r\n[A]\r\na=1\r\n[]\r\ntop=2\r\n"},
    {8, "top=1\r\n[A]\r\na=1\r\n", Op::kDeleteKey, "", "top", kNull, "top=1\r\n[A]\r\na=1\r\n"},
    // A section name ends at the first "]".
    {9, "[sec]whoops]\r\nk=v\r\n", Op::kRead, "sec", "k", "d", "v"},
    {9, "[sec]whoops]\r\nk=v\r\n", Op::kRead, "sec]whoops", "k", "d", "d"},
    {9, "[sec]whoops]\r\nk=v\r\n", Op::kReadSections, kNull, kNull, "d", "sec\0"s},
    // A header needs no closing "]"; a line beginning with "[" is always a header.
    {10, "[SectionName   \r\nk=v\r\n", Op::kRead, "SectionName", "k", "d", "v"},
    {10, "[A]\r\na=1\r\n[B\r\nb=2\r\n", Op::kRead, "A", "b", "d", "d"},
    {10, "[A]\r\na=1\r\n[B\r\nb=2\r\n", Op::kWrite, "b", "n", "3",
     "[A]\r\na=1\r\n[B\r\nb=2\r\nn=3\r\n"},
    {10, "[S]\r\n[k=v\r\n", Op::kReadSections, kNull, kNull, "d", "S\0k=v\0"s},
    // A line beginning with ";" is a comment, never matched by name.
    {11, "[S]\r\n;key=v\r\n", Op::kRead, "S", ";key", "d", "d"},
    {11, "[S]\r\n  ;key=v\r\n", Op::kRead, "S", ";key", "d", "d"},
    {11, "[S]\r\n;key=v\r\n", Op::kWrite, "S", ";key", "v", "[S]\r\n;key=v\r\n;key=v\r\n"},
    {11, "[S]\r\n;key=v\r\n", Op::kDeleteKey, "S", ";key", kNull, "[S]\r\n;key=v\r\n"},
    {11, "[S]\r\n;c=1\r\nk=2\r\n", Op::kReadKeys, "S", kNull, "d", "k\0"s},
    // Comments stay in place, also when their section is deleted.
    {12, "[A]\r\n;c1\r\na=1\r\n;c2\r\n[B]\r\nb=1\r\n", Op::kDeleteSection, "a", kNull, kNull,
     ";c1\r\n;c2\r\n[B]\r\nb=1\r\n"},
    {12, "[A]\r\n;c1\r\na=1\r\n;c2\r\n[B]\r\nb=1\r\n", Op::kDeleteKey, "A", "a", kNull,
     "[A]\r\n;c1\r\n;c2\r\n[B]\r\nb=1\r\n"},
    {12, "[A]\r\na=1\r\n\r\n;c", Op::kDeleteSection, "A", kNull, kNull, ";c"},
    // A new entry goes right after the last key line of its section.
    {13, "[S]\r\nk=1\r\n;comment\r\n[T]\r\n", Op::kWrite, "S", "n", "2",
     "[S]\r\nk=1\r\nn=2\r\n;comment\r\n[T]\r\n"},
    {13, "[S]\r\n;c\r\n\r\n[T]\r\n", Op::kWrite, "S", "n", "2", "[S]\r\nn=2\r\n;c\r\n\r\n[T]\r\n"},
    {13, "[S]\r\nk=1\r\n;c\r\n", Op::kWrite, "S", ";n", "2", "[S]\r\nk=1\r\n;n=2\r\n;c\r\n"},
    {13, "[S]\r\nb=1\r\na=2\r\n\r\n[T]\r\n", Op::kWrite, "S", "c", "3",
     "[S]\r\nb=1\r\na=2\r\nc=3\r\n\r\n[T]\r\n"},
    // Deleting in a missing file creates it empty.
    {14, kNoFile, Op::kDeleteKey, "S", "k", kNull, ""},
    {14, kNoFile, Op::kDeleteSection, "S", kNull, kNull, ""},
    // A UTF-16LE file: texts pass through the ANSI code page, untouched lines keep theirs.
    {15, kUnicode, Op::kRead, "s", "K", "d", "caf\xE9 ?"},
    {15, Utf16Le(u"[\u00C9t\u00E9]\r\n\u00E9=1\r\n"), Op::kRead, "\xE9T\xC9", "\xC9", "d", "1"},
    {15, kUnicode, Op::kWrite, "S", "n", "\xE9\x80",
     Utf16Le(u"[S]\r\nk=caf\u00E9 \u4E2D\r\nn=\u00E9\u20AC\r\n;\u4E2D\r\n")},
    {15, kUnicode, Op::kWrite, "S", "k", "x", Utf16Le(u"[S]\r\nk=x\r\n;\u4E2D\r\n")},
    {15, kUnicode, Op::kWrite, "T", "t", "1",
     Utf16Le(u"[S]\r\nk=caf\u00E9 \u4E2D\r\n;\u4E2D\r\n[T]\r\nt=1\r\n")},
    {15, kUnicode, Op::kDeleteSection, "S", kNull, kNull, Utf16Le(u";\u4E2D\r\n")},
    {15, Utf16Le(u"[\u4E2D]\r\n[A]"), Op::kReadSections, kNull, kNull, "d", "?\0A\0"s},
    // A new section in a file holding only the mark starts with a line end.
    {15, Utf16Le(u""), Op::kWrite, "S", "k", "v", Utf16Le(u"\r\n[S]\r\nk=v\r\n")},
    // Any other file is ANSI bytes, whatever mark it begins with.
    {16, "\xEF\xBB\xBF[A]\r\na=1\r\n[B]\r\nb=2\r\n", Op::kRead, "A", "a", "d", "d"},
    {16, "\xEF\xBB\xBF[A]\r\na=1\r\n[B]\r\nb=2\r\n", Op::kRead, "B", "b", "d", "2"},
    {16, "\xEF\xBB\xBF[A]\r\na=1\r\n", Op::kWrite, "A", "a", "2",
     "\xEF\xBB\xBF[A]\r\na=1\r\n[A]\r\na=2\r\n"},
    {16, Utf16Be(u"[S]\r\nk=v\r\n"), Op::kRead, "S", "k", "d", "d"},
    {16, Utf16Be(u"[S]\r\nk=v\r\n"), Op::kWrite, "S", "k", "w",
     Utf16Be(u"[S]\r\nk=v\r\n") + "[S]\r\nk=w\r\n"},
    // Bytes before the first section stay byte for byte.
    {17, kBinary, Op::kWrite, "S", "k", "2", kBinaryHead + "[S]\r\nk=2\r\n"},
    {17, kBinary, Op::kWrite, "T", "t", "1", kBinary + "[T]\r\nt=1\r\n"},
    {17, kBinary, Op::kDeleteSection, "S", kNull, kNull, kBinaryHead},
    {17, kBinary, Op::kReadSections, kNull, kNull, "d", "S\0"s},
    // Values and lists cut to the buffer.
    {18, "[S]\r\nk=value\r\n", Op::kRead, "S", "k", "d", "val", 4},
    {18, "[S]\r\nk=value\r\n", Op::kRead, "S", "k", "d", "", 1},
    {18, "[S]\r\nk=" + kLong + "\r\n", Op::kRead, "S", "k", "d", kLong.substr(0, 1023)},
    {18, "[section1]\r\n[section2]\r\n", Op::kReadSections, kNull, kNull, "d", "section1\0secti"s,
     16},
    // Names match without regard to case; an update keeps the key's spelling and place.
    {19, "[Main]\r\nColor=blue\r\nSize=1\r\n", Op::kWrite, "MAIN", "COLOR", "red",
     "[Main]\r\nColor=red\r\nSize=1\r\n"},
    {19, "[Main]\r\nColor=blue\r\nSize=1\r\n", Op::kRead, "main", "SIZE", "d", "1"},
};

inline bool IsRead(Op op) {
    return op == Op::kRead || op == Op::kReadKeys || op == Op::kReadSections;
}

// The case's behaviour and texts, bytes outside printable ASCII in hexadecimal.
inline std::string Shown(const Case& c) {
    std::string s = "behaviour " + std::to_string(c.behaviour) + ":";
    for (NullableBytes t : {c.section, c.key, c.text}) {
        if (!t.has_value()) {
            s += " null";
            continue;
        }
        s += " \"";
        for (unsigned char b : *t) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            s += (b >= 32 && b < 127) ? std::string(1, static_cast<char>(b)) : hex;
        }
        s += "\"";
    }
    return s + "\n";
}

class WindowsBehaviour : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("plenq-ini-windows-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "t.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Start(const Case& c) {
        fs::remove(path_);
        if (c.before.has_value()) {
            std::ofstream(path_, std::ios::binary) << *c.before;
        }
    }
    std::optional<std::string> File() const {
        if (!fs::exists(path_)) {
            return std::nullopt;
        }
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // After a write the expected bytes, after a read the file as it was.
    void CheckFile(const Case& c, const std::string& how) const {
        const std::optional<std::string> want =
            IsRead(c.op) ? c.before : std::optional<std::string>(c.expected);
        EXPECT_EQ(File(), want) << how << Shown(c);
    }

    fs::path dir_;
    std::string path_;
};

}  // namespace plenq::windows_ini
