// The replacement of a file in one step: what the target and its folder hold afterwards, for
// each kind of target and option.
#include "common/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plenq::files {
namespace {

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;  // name -> content ("->x" for a link to x)

// Gives each test an empty folder of its own. Put and Contents go between the disk and a Folder
// map, so comparing two maps checks the target and its neighbours at once: a temporary file left
// behind shows up as an extra name.
class ReplaceFileTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "plenq-replace-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's of its argument, so it needs a writable
        // string, and dir_ is taken from that string afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the code under test looks at it.
    void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    Folder Contents() const {
        Folder folder;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            // Links are tested first because is_directory follows them: a link to a folder would
            // otherwise be listed as a folder.
            if (entry.is_symlink()) {
                folder[name] = "->" + fs::read_symlink(entry.path()).string();
            } else if (entry.is_directory()) {
                folder[name] = "<folder>";
            } else {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream s;
                // For an empty file this insertion sets the fail bit of s, but str() still gives
                // "", the content wanted.
                s << in.rdbuf();
                folder[name] = s.str();
            }
        }
        return folder;
    }

    fs::path dir_;
};

TEST_F(ReplaceFileTest, TargetsAndOptions) {
    struct Case {
        const char* what;
        Folder before;
        const char* target;
        bool overwrite;
        ReplaceResult result;
        Folder after;
    };
    // Before and after list the whole folder. Writing through "t" -> "real" changes "real" and
    // keeps the link, whereas a dangling link becomes a plain file and "gone" is not created. The
    // missing folder "no" must not appear either.
    const Case cases[] = {
        {"a new file", {}, "t", true, ReplaceResult::kReplaced, {{"t", "new"}}},
        {"a longer file",
         {{"t", "old content"}},
         "t",
         true,
         ReplaceResult::kReplaced,
         {{"t", "new"}}},
        {"through a link",
         {{"real", "old"}, {"t", "->real"}},
         "t",
         true,
         ReplaceResult::kReplaced,
         {{"real", "new"}, {"t", "->real"}}},
        {"a dangling link", {{"t", "->gone"}}, "t", true, ReplaceResult::kReplaced, {{"t", "new"}}},
        {"kept without overwrite",
         {{"t", "old"}},
         "t",
         false,
         ReplaceResult::kExists,
         {{"t", "old"}}},
        {"a link kept without overwrite",
         {{"t", "->gone"}},
         "t",
         false,
         ReplaceResult::kExists,
         {{"t", "->gone"}}},
        {"new without overwrite", {}, "t", false, ReplaceResult::kReplaced, {{"t", "new"}}},
        {"a folder", {{"t", "<folder>"}}, "t", true, ReplaceResult::kFailed, {{"t", "<folder>"}}},
        {"a missing folder", {}, "no/t", true, ReplaceResult::kFailed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so that nothing an earlier case wrote counts in the next
        // comparison.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        for (const auto& [name, content] : c.before) {
            if (content == "<folder>") {
                fs::create_directory(dir_ / name);
            } else if (content.starts_with("->")) {
                // The link text is relative, so it resolves against dir_, where the link lies, and
                // not against the working directory.
                fs::create_symlink(content.substr(2), dir_ / name);
            } else {
                Put(name, content);
            }
        }
        ReplaceOptions options;
        options.overwrite = c.overwrite;
        SystemError error = 0;
        EXPECT_EQ(WriteReplacing(dir_ / c.target, "new", options, &error), c.result);
        // The error is set for kFailed alone: a target kept because overwrite is off gives kExists
        // and leaves it 0.
        EXPECT_EQ(error != 0, c.result == ReplaceResult::kFailed) << error;
        EXPECT_EQ(Contents(), c.after);
    }
}

TEST_F(ReplaceFileTest, FailedOrThrowingProducerLeavesTheOldFile) {
    Put("t", "old");
    ReplaceOptions options;
    // Stops after one piece has been handed over. The exception must reach the caller, with
    // neither "part" in "t" nor a second file in the folder.
    const Producer throws = [](const PieceWriter& write) {
        write("part");
        throw std::runtime_error("stop");
    };
    EXPECT_THROW(WriteReplacing(dir_ / "t", throws, options), std::runtime_error);
    EXPECT_EQ(Contents(), (Folder{{"t", "old"}}));

    // /dev/full takes no byte: the write fails with the system's reason.
    if (fs::exists("/dev/full")) {
        options.writeIntoDevices = true;
        SystemError error = 0;
        EXPECT_EQ(WriteReplacing("/dev/full", "x", options, &error), ReplaceResult::kFailed);
        EXPECT_EQ(error, static_cast<SystemError>(ENOSPC));
    }
}

TEST_F(ReplaceFileTest, OwnerModeNamesAndReadOnly) {
    Put("t", "old");
    // Mode 0440 has no write bit for the owner, unlike a file created in the usual way, so finding
    // it again after the replacement shows that the mode was carried over.
    fs::permissions(dir_ / "t", fs::perms::owner_read | fs::perms::group_read);
    ReplaceOptions options;
    options.keepOwnerAndMode = true;
    std::vector<std::string> asked;
    // Answers "busy" once and "free.tmp" from then on. It holds a reference to asked, which must
    // outlive the calls that use options.
    options.temporaryName = [&asked] {
        // The first name is taken: another is asked for.
        asked.push_back(asked.empty() ? "busy" : "free.tmp");
        return asked.back();
    };
    Put("busy", "someone else's");
    EXPECT_EQ(WriteReplacing(dir_ / "t", "new", options), ReplaceResult::kReplaced);
    EXPECT_EQ(asked, (std::vector<std::string>{"busy", "free.tmp"}));
    EXPECT_EQ(fs::status(dir_ / "t").permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Contents(), (Folder{{"busy", "someone else's"}, {"t", "new"}}));

    // Root passes the permission checks that make a file read-only, so the refusal can be tested
    // for other users only.
    if (geteuid() != 0) {
        options.refuseReadOnly = true;
        // Relies on the replacement above having kept mode 0440: "t" is still read-only here, and
        // its content must stay "new".
        EXPECT_EQ(WriteReplacing(dir_ / "t", "newer", options), ReplaceResult::kFailed);
        EXPECT_EQ(Contents(), (Folder{{"busy", "someone else's"}, {"t", "new"}}));
    }
}

}  // namespace
}  // namespace plenq::files
