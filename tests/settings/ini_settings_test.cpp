/*
 * Checks the reading and writing of INI settings at two levels: ReadIniSetting and
 * WriteIniSetting, which take UTF-16 text, and the byte engine below them, ini::ReadString and
 * ini::WriteString. A test seeds a real file with Put or with earlier writes, makes its calls, and
 * compares the answer or the file's exact bytes, so that line ends, spacing and order count as
 * much as the values. The fixture gives each test its own folder, which also lets some tests check
 * that no extra file is left behind. A null section, key or value is meaningful here: depending on
 * its place it asks for a list of names or for a deletion.
 */
#include <plenq/settings.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "settings/ini_file_engine.h"

namespace plenq {
namespace {

namespace fs = std::filesystem;

// "COUNT:" and the names, each followed by a NUL.
std::string List(std::initializer_list<std::string_view> names) {
    std::string list;
    for (std::string_view name : names) {
        list.append(name);
        list.push_back('\0');
    }
    // The count takes in the NUL after each name, the last one too: for "Sec" and "B" it is 4 + 2,
    // which gives "6:Sec\0B\0".
    return std::to_string(list.size()) + ":" + list;
}

// Holds one settings file in a folder of its own. The path is kept twice, as bytes for the engine
// and as UTF-16 for the public functions, and both must name the same file.
class IniTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in different
        // processes out of each other's folders.
        dir_ = fs::temp_directory_path() /
               ("plenq-ini-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by a run that ended before TearDown
        // is cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "settings.ini").string();
        // Each byte becomes one UTF-16 unit, which is the right conversion for an ASCII path. The
        // test with other characters in its file name uses u16string() instead.
        file_ = std::u16string(path_.begin(), path_.end());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end
    // of the statement and the next read sees all the bytes.
    void Put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string Bytes() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The engine's raw answer: count and the bytes up to and with the NUL after them.
    std::string Raw(ini::NullableBytes section, ini::NullableBytes key, ini::NullableBytes def,
                    uint32_t size = 1024) {
        // The filler makes a missing NUL visible: a buffer of zeros would hide it.
        std::string buffer(size, '#');
        const uint32_t n = ini::ReadString(section, key, def, buffer.data(), size, path_);
        std::string raw = std::to_string(n) + ":" + buffer.substr(0, n);
        // The size is compared first, so that buffer[n] is looked at only when n lies inside the
        // buffer.
        if (n >= size || buffer[n] != '\0') {
            raw += "!";  // no NUL after the bytes
        }
        return raw;
    }
    std::u16string Read(NullableText section, NullableText key, std::u16string_view def = u"") {
        return ReadIniSetting(file_, section, key, def);
    }

    fs::path dir_;
    std::string path_;
    std::u16string file_;
};

TEST_F(IniTest, WriteThenReadThroughThePublicFunctions) {
    WriteIniSetting(file_, u"Main", u"Color", u"red");
    EXPECT_EQ(Read(u"Main", u"Color", u"blue"), u"red");
    // Section and key are found without regard to case, while the file keeps the spelling of the
    // first write.
    EXPECT_EQ(Read(u"main", u"COLOR", u"blue"), u"red");
    WriteIniSetting(file_, u"Main", u"Empty", u"");
    EXPECT_EQ(Read(u"Main", u"Empty", u"x"), u"");
    EXPECT_EQ(Read(u"Main", u"Missing", u"5"), u"5");
    EXPECT_EQ(Read(u"Nope", u"Color", u""), u"");
    WriteIniSetting(file_, u"Other", u"Euro", u"\u20AC caf\u00E9 \u4E2D");
    // The text is stored in Windows-1252: the euro sign becomes the byte 80 and the accented e the
    // byte E9. U+4E2D has no byte there, so a question mark is written and read back.
    EXPECT_EQ(Read(u"OTHER", u"euro"), u"\u20AC caf\u00E9 ?");
    EXPECT_EQ(Bytes(), "[Main]\r\nColor=red\r\nEmpty=\r\n[Other]\r\nEuro=\x80 caf\xE9 ?\r\n");

    // The section holds Color and Empty, but the public function returns text only up to the first
    // NUL, so just the first name of the list arrives. The same holds for the section names on the
    // next line, where the key given plays no part.
    EXPECT_EQ(Read(u"Main", std::nullopt), u"Color");
    EXPECT_EQ(Read(std::nullopt, u"Color"), u"Main");
    // A null value deletes the key, unlike the empty value above, which stays as "Empty=". With
    // the key null as well, the whole section goes.
    WriteIniSetting(file_, u"Main", u"Color", std::nullopt);
    EXPECT_EQ(Read(u"Main", u"Color", u"gone"), u"gone");
    WriteIniSetting(file_, u"main", std::nullopt, std::nullopt);
    EXPECT_EQ(Bytes(), "[Other]\r\nEuro=\x80 caf\xE9 ?\r\n");

    WriteIniSetting(file_, u"L", u"k", std::u16string(1500, u'x'));
    // The public function returns at most 1023 characters, what a buffer of 1024 holds beside its
    // NUL. The default is cut in the same way.
    EXPECT_EQ(Read(u"L", u"k"), std::u16string(1023, u'x'));
    EXPECT_EQ(Read(u"L", u"none", std::u16string(1500, u'd')), std::u16string(1023, u'd'));
}

TEST_F(IniTest, FileNamesArePathsOfThisSystem) {
    // The name has a character outside Windows-1252. It must reach the file system unchanged,
    // although the same character in a value would become a question mark.
    const fs::path named = dir_ / u8"r\u00E9glages \u4E2D.ini";
    const std::u16string file = named.u16string();
    WriteIniSetting(file, u"S", u"k", u"v");
    EXPECT_TRUE(fs::exists(named));
    EXPECT_EQ(ReadIniSetting(file, u"S", u"k", u""), u"v");
}

TEST_F(IniTest, LargeFile) {
    std::string big;
    for (int i = 0; i < 60000; ++i) {
        // The section changes with every line and comes round after 300, so each name heads 200
        // separate sections of one key.
        big += "[S" + std::to_string(i % 300) + "]\r\nkey" + std::to_string(i) + "=" +
               std::to_string(i) + "\r\n";
    }
    Put(big);
    // 59999 % 300 is 299, but the search ends with the first [S299], which holds only key299.
    EXPECT_EQ(Raw("s299", "KEY59999", "d"), "1:d");  // in a later duplicate of the section
    EXPECT_EQ(Raw("s299", "key299", "d"), "3:299");
    EXPECT_TRUE(ini::WriteString("S0", "new", "1", path_));
    // The new key goes into the first of the S0 sections, after its last key: 6 + 8 + 7 bytes,
    // then the 4 of the next header, make 25.
    EXPECT_EQ(Bytes().substr(0, 25), "[S0]\r\nkey0=0\r\nnew=1\r\n[S1]");
}

TEST_F(IniTest, MissingFileAndFolder) {
    EXPECT_EQ(Read(u"S", u"k", u"d"), u"d");
    // A list of sections from an absent file is empty and does not fall back to the default, as a
    // value does.
    EXPECT_EQ(Read(std::nullopt, std::nullopt, u"d"), u"");
    EXPECT_FALSE(fs::exists(path_));
    const std::string deep = (dir_ / "no" / "x.ini").string();
    EXPECT_FALSE(ini::WriteString("S", "k", "v", deep));
    // Even a deletion, which would have nothing to remove, fails when the folder is absent, and no
    // folder is created.
    EXPECT_FALSE(ini::WriteString("S", std::nullopt, std::nullopt, deep));
    EXPECT_FALSE(fs::exists(dir_ / "no"));
    EXPECT_FALSE(ini::WriteString(std::nullopt, "k", "v", path_));
    EXPECT_FALSE(ini::WriteString("S", "k", "v", std::nullopt));
    EXPECT_FALSE(fs::exists(path_));
    // A folder where the file should be: nothing can be read or written.
    fs::create_directory(path_);
    EXPECT_FALSE(ini::WriteString("S", "k", "v", path_));
    EXPECT_EQ(Raw("S", "k", "d"), "1:d");
    EXPECT_TRUE(fs::is_empty(path_));
}

// Every file in the test's folder, by name, with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
    // Links are followed, so a link is listed with the bytes of its target. Comparing the whole
    // map also catches a file that should not be there.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files[entry.path().filename().string()] = s.str();
    }
    return files;
}

TEST_F(IniTest, FailedWriteLeavesThePreviousFile) {
    const std::string before = "[S]\r\nk=old\r\n";
    Put(before);
    // The child process may write files of at most 64 bytes: the new file cannot be written
    // whole, as on a full disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends a process that passes the file size limit. Ignored, it lets
        // the write fail with an error that the engine has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is set in the child, since a lowered hard limit cannot be raised again without
        // privileges and would bind the tests that follow.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = ini::WriteString("S", "k", std::string(1000, 'x'), path_);
        WriteIniSetting(file_, u"S", u"k", std::u16string(1000, u'y'));  // reports nothing
        // Leaves at once, without the fixture's TearDown, which would delete the folder before the
        // parent has looked at it. Status 0 means that the write was reported as failed.
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal fails here too, as WIFEXITED is then false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The old file, and no temporary file left beside it.
    EXPECT_EQ(Files(dir_), (std::map<std::string, std::string>{{"settings.ini", before}}));
}

TEST_F(IniTest, ReplacedFileKeepsItsModeAndLink) {
    const fs::path real = dir_ / "real.ini";
    std::ofstream(real, std::ios::binary) << "[S]\r\nk=1\r\n";
    // A mode that a newly created file would not usually get, so finding it afterwards shows that
    // it was carried over.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.ini", path_);
    EXPECT_TRUE(ini::WriteString("S", "k", "2", path_));
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Both names show the new bytes because the link still leads to the real file, and there is no
    // third entry.
    EXPECT_EQ(Files(dir_),
              (std::map<std::string, std::string>{{"real.ini", "[S]\r\nk=2\r\n"},
                                                  {"settings.ini", "[S]\r\nk=2\r\n"}}));
}

TEST_F(IniTest, ReadOnlyFileStaysUnchanged) {
    // Permission bits do not stop root, so the writes below would succeed.
    if (geteuid() == 0) {
        GTEST_SKIP() << "a privileged user may write any file";
    }
    Put("[S]\r\nk=1\r\n");
    fs::permissions(path_, fs::perms::owner_read);
    // The folder is still writable, so a new file could be renamed over the old one. The file's
    // own mode must be what refuses the write.
    EXPECT_FALSE(ini::WriteString("S", "k", "2", path_));
    EXPECT_FALSE(ini::WriteString("S", std::nullopt, std::nullopt, path_));
    EXPECT_EQ(Files(dir_),
              (std::map<std::string, std::string>{{"settings.ini", "[S]\r\nk=1\r\n"}}));
    EXPECT_EQ(Raw("S", "k", "d"), "1:1");
}

// Many kinds of line in one file, read as the platform functions read them.
TEST_F(IniTest, ReadingRules) {
    // Mixes the line ends CRLF, LF and a lone CR, headers without a closing bracket or with text
    // after it, and repeated sections and keys. The NUL is appended as a separate string, because
    // one inside the literal would end it there. It ends the value of n, yet the section after it
    // is still found.
    Put("top=1\r\n[ Sec ]\r\n  key  =  value  \r\nt\t=\tx\t\r\nq1=\"v\"\r\nq2='v'\r\nq3=\"v\r\n"
        "q4=\"a\" b\"\r\nq6=\"v'\r\nq8=\"\r\n;c=1\r\nnoeq\r\nk=a=b\r\nk=second\r\n"
        "[B\r\nb=2\r\n[sec]\r\nhidden=1\r\n[a]b]\r\nc=3\r\n[]\r\ne=4\n[CR]\rcr=5\r"
        "[NUL]\r\nn=a" +
        std::string(1, '\0') + "b\r\n[\xC9t\xE9]\r\n\xE9=1\r\n");
    const struct {
        // A null key lists the keys, repeated ones included, without comments and lines that lack
        // an equals sign. A null section lists the sections, where "Sec" and "sec" both appear but
        // the unnamed one does not.
        ini::NullableBytes section, key, def;
        // The buffer's size with its NUL. A plain value keeps up to size - 1 bytes, so "value" in
        // 4 gives "val"; a list that is cut short reports size - 2, so 7 bytes give "Sec", a NUL
        // and "B".
        uint32_t size;
        std::string expected;
    } cases[] = {
        {"Sec", "key", "d", 1024, "5:value"},
        {" sEC ", " KEY ", "d", 1024, "5:value"},
        {"Sec", "t\t", "d", 1024, "1:x"},
        {"Sec", "q1", "d", 1024, "1:v"},
        {"Sec", "q2", "d", 1024, "1:v"},
        {"Sec", "q3", "d", 1024, "2:\"v"},
        {"Sec", "q4", "d", 1024, "4:a\" b"},
        {"Sec", "q6", "d", 1024, "3:\"v'"},
        {"Sec", "q8", "d", 1024, "1:\""},
        {"Sec", ";c", "d", 1024, "1:d"},
        {"Sec", "noeq", "d", 1024, "1:d"},
        {"Sec", "k", "d", 1024, "3:a=b"},
        {"Sec", "hidden", "d", 1024, "1:d"},
        {"B", "b", "d", 1024, "1:2"},
        {"a", "c", "d", 1024, "1:3"},
        {"", "top", "d", 1024, "1:d"},
        {"", "e", "d", 1024, "1:4"},
        {"cr", "cr", "d", 1024, "1:5"},
        {"NUL", "n", "d", 1024, "1:a"},
        {"\xE9T\xC9", "\xC9", "d", 1024, "1:1"},
        {"Sec", "key", "d", 4, "3:val"},
        {"Sec", "key", "d", 6, "5:value"},
        {"Sec", "q1", "d", 2, "0:"},  // a quoted value that just fills the buffer loses one more
        {"Sec", "q4", "d", 5, "3:a\" "},
        {"Sec", "q4", "d", 6, "4:a\" b"},
        {"x", "y", "'abc'", 4, "2:ab"},
        {"Sec", std::nullopt, "d", 1024,
         List({"key", "t\t", "q1", "q2", "q3", "q4", "q6", "q8", "k", "k"})},
        {std::nullopt, std::nullopt, "d", 1024,
         List({"Sec", "B", "sec", "a", "CR", "NUL", "\xC9t\xE9"})},
        {std::nullopt, std::nullopt, "d", 7, std::string("5:Sec\0B", 7)},
        {"Sec", std::nullopt, "d", 5, std::string("3:key")},
        {"none", std::nullopt, "d", 1024, "1:d"},
        {"x", "y", "  dflt  ", 1024, "6:  dflt"},
        {"x", "y", "\"q  \"  ", 1024, "3:q  "},
        {"x", "y", "  ", 1024, "1: "},
        {"x", "y", std::nullopt, 1024, "0:"},
        {"x", "y", "default", 5, "4:defa"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Raw(c.section, c.key, c.def, c.size), c.expected)
            << (c.section ? std::string(*c.section) : "null") << " / "
            << (c.key ? std::string(*c.key) : "null");
    }
}

TEST_F(IniTest, ListOfKeysFallsBackToDefault) {
    // None of these files gives a usable list: no line at all, no line with a key, and a first key
    // with an empty name, which makes the list begin with a NUL although x follows.
    for (const char* file : {"[A]\r\n", "[A]\r\nnoeq\r\n;c=1\r\n", "[A]\r\n=v\r\nx=1\r\n"}) {
        Put(file);
        EXPECT_EQ(Raw("A", std::nullopt, "d"), "1:d") << file;
        // Unlike a value's default, this one keeps its trailing spaces.
        EXPECT_EQ(Raw("A", std::nullopt, "\"q\"  "), "5:\"q\"  ") << file;
        // Here the closing quote is the last character, so the pair is removed and the space
        // inside stays. In the case above, spaces follow the quote and the pair is kept.
        EXPECT_EQ(Raw("A", std::nullopt, "\"q \""), "2:q ") << file;
    }
    Put("[A]\r\nx=1\r\n=v\r\n");
    // After another name an empty one does stay in the list, as a lone NUL: the count is 2 + 1.
    EXPECT_EQ(Raw("A", std::nullopt, "d"), List({"x", ""}));
}

TEST_F(IniTest, WritesEditOnlyTheLinesConcerned) {
    const struct {
        std::string before;
        // A null value deletes the key, and a null key with it the section. An empty key is an
        // ordinary name and is written as "=v".
        ini::NullableBytes section, key, value;
        // The whole file is compared, so lines that the edit does not concern must come back byte
        // for byte. Added lines end in CRLF even in a file that uses lone CRs.
        std::string after;
    } cases[] = {
        // Existing key: the file's spelling, spacing and line end are kept.
        {"; c\n[Main]\nColor=blue\n\n[Other]\n", "MAIN", "COLOR", "red",
         "; c\n[Main]\nColor=red\n\n[Other]\n"},
        {"[S]\r\n  key  =  old  \r\n", "s", "KEY", "new", "[S]\r\n  key  =new\r\n"},
        {"[S]\r\nnoeq\r\n", "S", "noeq", "x", "[S]\r\nnoeq=x\r\n"},
        {"[S]\r\nk=1\r\nk=2\r\n", "S", "k", "3", "[S]\r\nk=3\r\nk=2\r\n"},
        // New key: right after the section's last key line.
        {"[A]\r\na=1\r\n;c\r\n\r\n[B]\r\n", "a", "n", "2",
         "[A]\r\na=1\r\nn=2\r\n;c\r\n\r\n[B]\r\n"},
        {"[A]\r\na=1", "A", "n", "2", "[A]\r\na=1\r\nn=2\r\n"},
        {"[S]\rk=1\r[T]\rk=2", "T", "n", "3", "[S]\rk=1\r[T]\rk=2\r\nn=3\r\n"},
        {"[A]\r\n", "", "top", "1", "[A]\r\n[]\r\ntop=1\r\n"},
        // New section: at the end, names trimmed of spaces, the value as given.
        {"[A]\r\na=1", "  B  ", "  k  ", "  v  ", "[A]\r\na=1\r\n[B]\r\nk=  v  \r\n"},
        {"", "S", "", "v", "[S]\r\n=v\r\n"},
        {"", "S", "k", "a\r\nb=c", "[S]\r\nk=a\r\nb=c\r\n"},
        // Deletions: the first matching key, or the section up to the next header except
        // its comments.
        {"[A]\r\nk=1\r\nK=2\r\n", "a", "k", std::nullopt, "[A]\r\nK=2\r\n"},
        {"[A]\r\nnoeq\r\n", "A", "noeq", std::nullopt, "[A]\r\n"},
        {"[A]\r\na=1\r\n;c\r\n\r\n[B]\r\nb=1\r\n[a]\r\n", "A", std::nullopt, std::nullopt,
         ";c\r\n[B]\r\nb=1\r\n[a]\r\n"},
        {"[A]\r\na=1\r\n", "B", std::nullopt, std::nullopt, "[A]\r\na=1\r\n"},
        {"[A]\r\na=1\r\n", "A", "b", std::nullopt, "[A]\r\na=1\r\n"},
    };
    for (const auto& c : cases) {
        Put(c.before);
        // Success is also expected when a deletion finds no such section or key and the file stays
        // as it was.
        EXPECT_TRUE(ini::WriteString(c.section, c.key, c.value, path_));
        EXPECT_EQ(Bytes(), c.after) << c.before;
    }
}

}  // namespace
}  // namespace plenq
