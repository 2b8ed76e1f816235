// Runs the same writes and reads through kernel32's profile-string functions and through the
// portable engine, on twin files, and compares every result and the file bytes.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <plenq/settings.h>

#include "settings/ini_file_engine.h"

namespace {

// Where Wine's functions and Windows differ, the engine follows Windows (the numbers are those
// of the README's list of Windows behaviours). A scenario names the difference it shows; its
// reads must still agree, its engine file must be the bytes given, and both files must read
// the same through kernel32.
enum class Difference {
    kNone,
    // Windows edits the lines concerned only; Wine rewrites the whole file (CR LF everywhere,
    // blank lines dropped, spaces of untouched lines lost, a second key with the empty name
    // lost, and a key deleted from a later section of the same name).
    kEditInPlace,
    // 1, 2, 4: Windows trims spaces around names and writes values as given; Wine drops the
    // leading spaces of names and values and keeps the trailing ones.
    kWrittenAsGiven,
    // 12: deleting a section keeps its comment lines; Wine deletes them with it.
    kCommentsStay,
    // 13: a new key goes right after the last key line; Wine puts it after the comments.
    kAfterLastKey,
    // 14: deleting in a missing file creates an empty file; Wine creates none.
    kDeleteCreatesFile,
    // 17: bytes before the first section stay as they are; Wine drops the NULs among them.
    kBytesBeforeSections,
};
// Known differences not run here, because the results themselves differ:
// - 3: only spaces are trimmed from names; Wine trims tabs as well.
// - 7, 8: "[]" is the section with the empty name and lines before the first header belong to
//   no section; Wine reads those lines as the section with the empty name.
// - 9: a section name ends at the first "]"; Wine takes the last.
// - 10: a header needs no closing "]"; Wine reads such a line as a key.
// - 11: a line beginning with ";" is a comment; Wine reads it as a key by name.
// - 16: a UTF-8 byte order mark is part of the first line and UTF-16BE is read as bytes; Wine
//   decodes both.
// - non-ASCII letters: Windows matches names without regard to their case, Wine exactly;
// - a null file name (win.ini) and a bare one (Windows folder) have no portable meaning.

int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const std::string& what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL %s\n", what.c_str());
    }
}

std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 32 && c < 127 && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out.size() > 300 ? out.substr(0, 300) + "..." : out;
}

std::string Quoted(const std::string& s) {
    std::string out(1, '"');
    out += Escape(s);
    out += '"';
    return out;
}

std::string Shown(const char* s) {
    return s == nullptr ? std::string("null") : Quoted(s);
}

plenq::ini::NullableBytes Bytes(const char* s) {
    if (s == nullptr) {
        return std::nullopt;
    }
    return std::string_view(s);
}

bool ReadAll(const std::string& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.append(chunk, n);
    }
    std::fclose(f);
    return true;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A file with the UTF-16LE byte order mark, then `text`.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

struct Op {
    enum Kind { kWrite, kRead } kind;
    const char* section;
    const char* key;
    const char* text;  // the value written, or the default read
    DWORD size = 1024;
    bool missingFolder = false;
};

Op W(const char* s, const char* k, const char* v) {
    return {Op::kWrite, s, k, v};
}
Op R(const char* s, const char* k, const char* d, DWORD size = 1024) {
    return {Op::kRead, s, k, d, size};
}

struct Scenario {
    std::string name;
    bool fileExists;
    std::string initial;
    std::vector<Op> ops;
    Difference difference = Difference::kNone;
    std::string engineFile;  // the engine's file bytes, for a scenario with a difference
};

// Every section, key and value of a file as kernel32 reads them.
std::string ViewOf(const std::string& path) {
    std::vector<char> buffer(1 << 16);
    std::string view;
    DWORD n =
        GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), buffer.size(), path.c_str());
    const std::string sections(buffer.data(), n);
    for (size_t at = 0; at < sections.size(); at = sections.find('\0', at) + 1) {
        const std::string section = sections.c_str() + at;
        view += "[" + section + "]\n";
        n = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), buffer.size(),
                                     path.c_str());
        const std::string keys(buffer.data(), n);
        for (size_t k = 0; k < keys.size(); k = keys.find('\0', k) + 1) {
            const std::string key = keys.c_str() + k;
            n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(),
                                         buffer.size(), path.c_str());
            view += key + "=" + std::string(buffer.data(), n) + "\n";
        }
    }
    return view;
}

void Run(const Scenario& sc, const std::string& temp, int index) {
    const std::string stem = temp + "\\s" + std::to_string(index);
    const std::string k32 = stem + "k.ini";
    const std::string eng = stem + "e.ini";
    DeleteFileA(k32.c_str());
    DeleteFileA(eng.c_str());
    const int failedBefore = g_failed;
    struct Trace {  // on a failure, how the scenario began
        const Scenario& sc;
        const int& failedBefore;
        ~Trace() {
            if (g_failed == failedBefore) {
                return;
            }
            std::printf("    initial %s\n", sc.fileExists ? Quoted(sc.initial).c_str() : "none");
            for (const Op& op : sc.ops) {
                std::printf("    %s(%s, %s, %s)\n", op.kind == Op::kWrite ? "write" : "read",
                            Shown(op.section).c_str(), Shown(op.key).c_str(),
                            Shown(op.text).c_str());
            }
        }
    } trace{sc, failedBefore};
    if (sc.fileExists) {
        WriteAll(k32, sc.initial);
        WriteAll(eng, sc.initial);
    }
    for (size_t i = 0; i < sc.ops.size(); ++i) {
        const Op& op = sc.ops[i];
        const std::string kFile = op.missingFolder ? stem + "_none\\k.ini" : k32;
        const std::string eFile = op.missingFolder ? stem + "_none\\e.ini" : eng;
        const std::string where = std::string(sc.name) + " op " + std::to_string(i + 1) + " (" +
                                  Shown(op.section) + ", " + Shown(op.key) + ", " + Shown(op.text) +
                                  (op.size != 1024 ? ", size " + std::to_string(op.size) : "") +
                                  ")";
        if (op.kind == Op::kWrite) {
            const BOOL a = WritePrivateProfileStringA(op.section, op.key, op.text, kFile.c_str());
            const bool b = plenq::ini::WriteString(Bytes(op.section), Bytes(op.key), Bytes(op.text),
                                                   Bytes(eFile.c_str()));
            Check((a != FALSE) == b,
                  where + ": kernel32 " + std::to_string(a) + ", engine " + std::to_string(b));
            continue;
        }
        std::vector<char> a(op.size + 2, '#'), b(op.size + 2, '#');
        const DWORD na =
            GetPrivateProfileStringA(op.section, op.key, op.text, a.data(), op.size, kFile.c_str());
        const uint32_t nb = plenq::ini::ReadString(Bytes(op.section), Bytes(op.key), Bytes(op.text),
                                                   b.data(), op.size, Bytes(eFile.c_str()));
        // The count and the bytes up to the NUL after them; Wine leaves the second NUL of a
        // cut list unwritten, which no caller that stops at the first NUL can see.
        const size_t shown = std::min<size_t>(na + 1, op.size);
        const std::string sa(a.data(), shown), sb(b.data(), std::min<size_t>(nb + 1, op.size));
        Check(na == nb && sa == sb, where + ": kernel32 " + std::to_string(na) + " \"" +
                                        Escape(sa) + "\", engine " + std::to_string(nb) + " \"" +
                                        Escape(sb) + "\"");
    }
    std::string fa, fb;
    const bool ea = ReadAll(k32, fa), eb = ReadAll(eng, fb);
    const std::string where = std::string(sc.name) + " file";
    if (sc.difference == Difference::kNone) {
        Check(ea == eb && fa == fb, where + ": kernel32 " +
                                        (ea ? Quoted(fa) : std::string("none")) + ", engine " +
                                        (eb ? Quoted(fb) : std::string("none")));
        return;
    }
    Check(eb && fb == sc.engineFile,
          where + ": engine \"" + Escape(fb) + "\", expected \"" + Escape(sc.engineFile) + "\"");
    const std::string va = ViewOf(k32), vb = ViewOf(eng);
    Check(va == vb,
          where + " read back: kernel32's \"" + Escape(va) + "\", engine's \"" + Escape(vb) + "\"");
}

std::vector<Scenario> Scenarios() {
    static const std::string longValue = [] {
        std::string v;
        for (int i = 0; i < 2000; ++i) {
            v.push_back(static_cast<char>('a' + i % 26));
        }
        return v;
    }();
    static const std::string longName(1500, 'S');
    static const std::string longDefault(1500, 'D');
    const char* lv = longValue.c_str();
    const char* ln = longName.c_str();
    std::vector<Scenario> list = {
        {"create and read back",
         false,
         "",
         {W("Main", "Color", "red"), R("Main", "Color", "blue"), R("MAIN", "cOLOR", "x"),
          W("Main", "Empty", ""), R("Main", "Empty", "d"), R("Main", "Missing", "blue"),
          R("Nope", "Color", "dflt"), W("Other", "k", "v"), R(nullptr, nullptr, "d"),
          R(nullptr, "Color", "d"), R("Main", nullptr, "d"), R("Nope", nullptr, "d")},
         Difference::kNone,
         ""},
        {"update keeps the file's spelling",
         true,
         "[Main]\r\nColor=blue\r\n[Other]\r\nx=1\r\n",
         {W("MAIN", "COLOR", "red"), W("other", "X", "2"), W("main", "New", "n"),
          R("Main", "Color", "d"), R("Other", "x", "d"), R("Main", nullptr, "d")},
         Difference::kNone,
         ""},
        {"blanks around names and values",
         true,
         "[ Sec ]\r\n  key  =  value  \r\nt =\tx\t\r\n",
         {R("Sec", "key", "d"), R(" sec ", " KEY ", "d"), R("Sec", "t", "d"),
          R(nullptr, nullptr, "d"), R("Sec", nullptr, "d")},
         Difference::kNone,
         ""},
        {"quotes",
         true,
         "[Q]\r\nq1=\"v\"\r\nq2='v'\r\nq3=\"v\r\nq4=\"a\" b\"\r\nq5= \"v\" \r\nq6=\"v'\r\n"
         "q7=\"\"\r\nq8=\"\r\nq9=\" v \"\r\nq10=\"abcdefgh\"\r\nq11=\"abcd\"\r\nq12=abcd\r\n",
         {R("Q", "q1", "d"),           R("Q", "q2", "d"),
          R("Q", "q3", "d"),           R("Q", "q4", "d"),
          R("Q", "q5", "d"),           R("Q", "q6", "d"),
          R("Q", "q7", "d"),           R("Q", "q8", "d"),
          R("Q", "q9", "d"),           R("Q", "q10", "d", 5),
          R("Q", "none", "'q'"),       R("Q", "none", "\"q"),
          R("Q", "none", "\"q  \"  "), R("Q", "none", "  "),
          R("Q", "none", "\t x \t"),   R("Q", "none", "  dflt  "),
          R("Q", "none", nullptr),     R("Q", "none", "defaultlong", 5),
          R("Q", "q11", "d", 4),       R("Q", "q11", "d", 5),
          R("Q", "q11", "d", 6),       R("Q", "none", "\"abcd\"", 5),
          R("Q", "q12", "d", 5)},
         Difference::kNone,
         ""},
        {"= and ; inside values, comment lines",
         true,
         "[S]\r\n;c=1\r\n  ;d=3\r\n#e=4\r\nk=a=b\r\n",
         {W("S", "v", "a=b;c"), W("S", "semi", ";x"), W("S", "a=b", "c"), R("S", "v", "d"),
          R("S", "semi", "d"), R("S", "a", "d"), R("S", "#e", "d"), R("S", "k", "d"),
          R("S", nullptr, "d")},
         Difference::kEditInPlace,
         "[S]\r\n;c=1\r\n  ;d=3\r\n#e=4\r\nk=a=b\r\nv=a=b;c\r\nsemi=;x\r\na=b=c\r\n"},
        {"long values and names",
         false,
         "",
         {W("L", "k", lv), R("L", "k", "d"), R("L", "k", "d", 5), R("L", "k", "d", 2),
          R("L", "none", longDefault.c_str()), W(ln, "k", "v"), W("L", ln, "v"),
          R(nullptr, nullptr, "d"), R("L", nullptr, "d"), R(nullptr, nullptr, "d", 3),
          R("L", nullptr, "d", 5)},
         Difference::kNone,
         ""},
        {"deletions",
         true,
         "[A]\r\na=1\r\nb=2\r\nb=3\r\n[B]\r\nc=3\r\n[a]\r\nd=4\r\n",
         {W("A", "b", nullptr), R("A", "b", "d"), W("A", "none", nullptr),
          W("none", nullptr, nullptr), W("a", nullptr, nullptr), R("A", "a", "d"), R("A", "d", "d"),
          R(nullptr, nullptr, "d"), W("B", "c", nullptr), R("B", nullptr, "d")},
         Difference::kNone,
         ""},
        {"missing file",
         false,
         "",
         {R("S", "k", "d"), R("S", nullptr, "d"), R(nullptr, nullptr, "d"), W("S", "k", nullptr),
          W("S", nullptr, nullptr)},
         Difference::kDeleteCreatesFile,
         ""},
        {"missing folder",
         false,
         "",
         {{Op::kWrite, "S", "k", "v", 1024, true}, {Op::kRead, "S", "k", "d", 1024, true}},
         Difference::kNone,
         ""},
        {"odd headers",
         true,
         "[A] junk\r\na=1\r\n [C]\r\nf=5\r\n",
         {R("A", "a", "d"), R("C", "f", "d"), R(nullptr, nullptr, "d")},
         Difference::kNone,
         ""},
        {"duplicates",
         true,
         "[A]\r\nk=1\r\nK=2\r\n[B]\r\n[a]\r\nb=2\r\n",
         {R("A", "k", "d"), R("A", "b", "d"), R(nullptr, nullptr, "d"), R("A", nullptr, "d"),
          W("A", "k", "3"), W("A", "new", "4")},
         Difference::kNone,
         ""},
        {"two keys with the empty name",
         true,
         "[A]\r\n=1\r\n=2\r\nk=v\r\n",
         {W("A", "n", "3"), R("A", "", "d"), R("A", nullptr, "d")},
         Difference::kEditInPlace,
         "[A]\r\n=1\r\n=2\r\nk=v\r\nn=3\r\n"},
        {"deleting a key of the first of two like-named sections",
         true,
         "[Main]\r\na=1\r\n[MAIN]\r\nK=1\r\nK=2\r\n",
         {W("Main", "K", nullptr), R("Main", "K", "d"), R("Main", nullptr, "d")},
         Difference::kEditInPlace,
         "[Main]\r\na=1\r\n[MAIN]\r\nK=1\r\nK=2\r\n"},
        {"lines without =",
         true,
         "[A]\r\nnoeq\r\nx=1\r\n=v\r\n[B]\r\nonly\r\n[C]\r\n=v\r\ny=1\r\n",
         {R("A", "noeq", "d"), R("A", "", "d"), R("A", nullptr, "d"), R("B", nullptr, "d"),
          R("C", nullptr, "d"), W("A", "noeq", "x"), W("B", "only", nullptr), W("C", "", "w")},
         Difference::kNone,
         ""},
        {"ANSI bytes",
         false,
         "",
         {W("S\xE9", "k\xE9", "v\xE9\x80"), R("S\xE9", "k\xE9", "d"), R(nullptr, nullptr, "d")},
         Difference::kNone,
         ""},
        {"NUL inside a line",
         true,
         std::string("[S]\r\nk=a\0b\r\nj=2\r\n", 18),
         {R("S", "k", "d"), R("S", "j", "d")},
         Difference::kNone,
         ""},
        {"empty file and empty section",
         true,
         "[A]\r\n",
         {R("A", nullptr, "d"), R(nullptr, nullptr, "d"), R("A", "k", "d"),
          R("A", nullptr, "\"q\"  "), R("A", nullptr, "\"q \""), R("A", nullptr, "  d  ")},
         Difference::kNone,
         ""},
        {"new key after a comment",
         true,
         "[S]\r\nk=1\r\n;comment\r\n[T]\r\n",
         {W("S", "n", "2"), W("T", "n", "3"), W("U", "n", "4"), R("S", nullptr, "d")},
         Difference::kAfterLastKey,
         "[S]\r\nk=1\r\nn=2\r\n;comment\r\n[T]\r\nn=3\r\n[U]\r\nn=4\r\n"},
        {"deleting a section with comments",
         true,
         "[A]\r\n;c1\r\na=1\r\n;c2\r\n[B]\r\nb=1\r\n",
         {W("A", nullptr, nullptr), R("A", "a", "d"), R(nullptr, nullptr, "d")},
         Difference::kCommentsStay,
         ";c1\r\n;c2\r\n[B]\r\nb=1\r\n"},
        {"bytes before the first section",
         true,
         std::string("\0\x01 junk\0\r\nx\0=1\r\n[S]\r\nk=1\r\n", 26),
         {W("S", "k", "2"), R("S", "k", "d"), R(nullptr, nullptr, "d")},
         Difference::kBytesBeforeSections,
         std::string("\0\x01 junk\0\r\nx\0=1\r\n[S]\r\nk=2\r\n", 26)},
        {"no line end at the end", true, "[A]\r\na=1", {W("A", "n", "2")}, Difference::kNone, ""},
        {"no line end at the end, new section",
         true,
         "[A]\r\na=1",
         {W("B", "b", "2")},
         Difference::kNone,
         ""},
        {"LF-only file",
         true,
         "; comment\n[Main]\nColor=blue\n\n[Other]\nx=1\n",
         {W("MAIN", "COLOR", "red"), W("Main", "New", "v"), R("main", "color", "d"),
          R("Other", "x", "d"), W("Other", nullptr, nullptr), R(nullptr, nullptr, "d")},
         Difference::kEditInPlace,
         "; comment\n[Main]\nColor=red\nNew=v\r\n\n"},
        {"CR-only file",
         true,
         "[S]\rk=1\r[T]\rk=2",
         {R("T", "k", "d"), R("S", "k", "d"), W("T", "n", "3")},
         Difference::kEditInPlace,
         "[S]\rk=1\r[T]\rk=2\r\nn=3\r\n"},
        {"blank lines kept",
         true,
         "\r\n[A]\r\na=1\r\n\r\n\r\n[B]\r\nb=1\r\n",
         {W("A", "n", "2"), W("B", "a", nullptr)},
         Difference::kEditInPlace,
         "\r\n[A]\r\na=1\r\nn=2\r\n\r\n\r\n[B]\r\nb=1\r\n"},
        {"spaces in the file kept",
         true,
         "[S]\r\n  key  =  old  \r\n",
         {W("s", "KEY", "new"), R("S", "key", "d")},
         Difference::kEditInPlace,
         "[S]\r\n  key  =new\r\n"},
        {"names and values written as given",
         false,
         "",
         {W("  Sp  ", "  k  ", "  v  "), R("Sp", "k", "d"), R("  Sp  ", "  k  ", "d"),
          W("T", "k", "\tv\t"), R("T", "k", "d")},
         Difference::kWrittenAsGiven,
         "[Sp]\r\nk=  v  \r\n[T]\r\nk=\tv\t\r\n"},
    };
    // 15: a UTF-16LE file, its texts converted to and from the ANSI code page as by Windows;
    // the characters chosen need Windows-1252.
    if (GetACP() == 1252) {
        list.push_back({"UTF-16LE file",
                        true,
                        Utf16Le(u"[S]\r\nk=caf\u00E9 \u4E2D\r\n[T]\r\nt=1\r\n"),
                        {R("S", "k", "d"), R("s", "K", "d"), W("S", "n", "\xE9\x80"),
                         R("S", "n", "d"), W("U", "u", "v"), W("T", nullptr, nullptr),
                         W("S", "k", "w"), R(nullptr, nullptr, "d"), R("S", nullptr, "d")},
                        Difference::kNone,
                        ""});
    }
    return list;
}

// Random sequences over names and values that Wine and Windows write and read alike (no
// blanks at their ends, no comments, no empty section name or "]" inside one, no name
// beginning with "["; files in the form Wine writes them), so that every byte must agree.
std::vector<Scenario> RandomScenarios(int count) {
    static const std::string longText(1100, 'x');
    static const std::string quotedLong = "\"" + std::string(1022, 'y') + "\"";
    static const std::string fill1023(1023, 'z');
    static const char* const sections[] = {"S", "s", "Main", "MAIN", "o;x", "[x", "x[y"};
    static const char* const keys[] = {"k",  "K",   "Color", "cOLOR", "c;",
                                       "#h", "k x", "",      "k[",    "k]"};
    static const char* const values[] = {"",
                                         "v",
                                         "V w",
                                         "\"q\"",
                                         "'q'",
                                         "a=b",
                                         ";c",
                                         "[x]",
                                         "\"a\" b\"",
                                         "\xE9\x80",
                                         "\"",
                                         "' x '",
                                         longText.c_str(),
                                         quotedLong.c_str(),
                                         fill1023.c_str()};
    static const char* const defaults[] = {
        "d", "", "\"q\"", "dd  ", nullptr, longText.c_str(), quotedLong.c_str()};
    std::mt19937 random(1024);
    auto pick = [&random](const auto& pool) {
        return pool[std::uniform_int_distribution<size_t>(0, std::size(pool) - 1)(random)];
    };
    auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    std::vector<Scenario> list;
    for (int i = 0; i < count; ++i) {
        Scenario sc{"random " + std::to_string(i), chance(70), "", {}, Difference::kNone, ""};
        if (sc.fileExists) {
            // Without duplicates: Wine loses some of them when it rewrites a file.
            auto fresh = [](std::vector<std::string>& used, const char* name) {
                std::string upper(name);
                for (char& c : upper) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                for (const std::string& u : used) {
                    if (u == upper) {
                        return false;
                    }
                }
                used.push_back(upper);
                return true;
            };
            std::vector<std::string> usedSections(1, "");  // the unnamed one comes first only
            if (chance(30)) {
                sc.initial += std::string(pick(keys)) + "=" + pick(values) + "\r\n";
            }
            for (int n = std::uniform_int_distribution<int>(0, 4)(random); n > 0; --n) {
                const char* section = pick(sections);
                if (!fresh(usedSections, section)) {
                    continue;
                }
                sc.initial += std::string("[") + section + "]\r\n";
                std::vector<std::string> usedKeys;
                for (int m = std::uniform_int_distribution<int>(0, 3)(random); m > 0; --m) {
                    const char* key = pick(keys);
                    if (fresh(usedKeys, key)) {
                        sc.initial += std::string(key) + "=" + pick(values) + "\r\n";
                    }
                }
            }
        }
        // Deleting in a missing file is a known difference (14): there is a file before any
        // deletion.
        bool fileThere = sc.fileExists;
        for (int n = std::uniform_int_distribution<int>(1, 10)(random); n > 0; --n) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            if (kind < 4 || (!fileThere && (kind == 4 || kind == 5))) {
                sc.ops.push_back(W(pick(sections), pick(keys), pick(values)));
                fileThere = true;
            } else if (kind == 4) {
                sc.ops.push_back(W(pick(sections), pick(keys), nullptr));
            } else if (kind == 5) {
                sc.ops.push_back(W(pick(sections), nullptr, nullptr));
            } else if (kind < 8) {
                sc.ops.push_back(R(pick(sections), pick(keys), pick(defaults)));
            } else if (kind == 8) {
                sc.ops.push_back(R(pick(sections), nullptr, pick(defaults)));
            } else {
                sc.ops.push_back(R(nullptr, nullptr, pick(defaults)));
            }
        }
        for (Op& op : sc.ops) {
            if (op.kind == Op::kRead && chance(25)) {
                op.size = std::uniform_int_distribution<DWORD>(1, 12)(random);
            }
        }
        list.push_back(sc);
    }
    return list;
}

// The public functions over kernel32: conversions, the 1024-byte buffer and the cut.
void CheckPublicFunctions(const std::string& temp) {
    const std::string path = temp + "\\public.ini";
    const std::u16string file(path.begin(), path.end());
    DeleteFileA(path.c_str());
    // The characters chosen are those of Windows-1252 and its best-fit table.
    const bool western = GetACP() == 1252;
    plenq::WriteIniSetting(file, u"Main", u"Color", u"r\u00E9d \u20AC");
    Check(!western || plenq::ReadIniSetting(file, u"main", u"COLOR", u"blue") == u"r\u00E9d \u20AC",
          "public: value with Windows-1252 characters");
    plenq::WriteIniSetting(file, u"Main", u"Best", u"\u0142\u4E2D");
    Check(!western || plenq::ReadIniSetting(file, u"Main", u"Best", u"") == u"l?",
          "public: best-fit conversion of characters outside the code page");
    Check(plenq::ReadIniSetting(file, u"Main", u"None", u"5") == u"5", "public: default");
    Check(plenq::ReadIniSetting(file, u"Main", std::nullopt, u"") == u"Color",
          "public: null key gives the first key name");
    plenq::WriteIniSetting(file, u"Second", u"k", u"v");
    Check(plenq::ReadIniSetting(file, std::nullopt, u"k", u"") == u"Main",
          "public: null section gives the first section name");
    plenq::WriteIniSetting(file, u"Main", u"Long", std::u16string(1500, u'x'));
    Check(plenq::ReadIniSetting(file, u"Main", u"Long", u"") == std::u16string(1023, u'x'),
          "public: long value cut to 1023");
    plenq::WriteIniSetting(file, u"Main", u"Color", std::nullopt);
    Check(plenq::ReadIniSetting(file, u"Main", u"Color", u"gone") == u"gone",
          "public: null value deletes the key");
    plenq::WriteIniSetting(file, u"Main", std::nullopt, std::nullopt);
    Check(plenq::ReadIniSetting(file, u"Main", u"Best", u"gone") == u"gone",
          "public: null key deletes the section");
    std::string bytes;
    ReadAll(path, bytes);
    Check(bytes == "[Second]\r\nk=v\r\n", "public: file bytes \"" + Escape(bytes) + "\"");
}

}  // namespace

int main() {
    const char* temp = std::getenv("PLENQ_TEMP_DIR");
    char fallback[MAX_PATH];
    if (temp == nullptr) {
        GetTempPathA(MAX_PATH, fallback);
        temp = fallback;
    }
    std::string dir = temp;
    while (!dir.empty() && dir.back() == '\\') {
        dir.pop_back();
    }
    std::printf("ANSI code page %u\n", GetACP());
    const std::vector<Scenario> scenarios = Scenarios();
    for (size_t i = 0; i < scenarios.size(); ++i) {
        Run(scenarios[i], dir, static_cast<int>(i));
    }
    const std::vector<Scenario> random = RandomScenarios(1500);
    for (size_t i = 0; i < random.size(); ++i) {
        Run(random[i], dir, static_cast<int>(scenarios.size() + i));
    }
    CheckPublicFunctions(dir);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
