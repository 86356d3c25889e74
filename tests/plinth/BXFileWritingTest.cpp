// BXFileWritingTest.cpp - whole-file writes of strings, arrays and dictionaries, atomic or not.
#include "plinth/BXPropertyList.h"
#include "plinth/Plinth.h"

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes strings, arrays and dictionaries to whole files, reads them back, and checks contents,
// modes, error texts and what a failure leaves behind. Each test gets an empty directory from
// SetUp and loses it in TearDown, so entries() can expect an exact number and a forgotten
// temporary file shows up as one too many. Most checks run both for atomic and for plain writes,
// since the two must agree on content and mode but differ in what a failed write does to the old
// file.
class BXFileWritingTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the pattern has to be a string of its own that
        // can be changed; afterwards it holds the name of the new directory.
        std::string pattern = (fs::temp_directory_path() / "bxwrite.XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        _directory = pattern;
    }
    void TearDown() override { fs::remove_all(_directory); }

    std::string path(const char* name) const { return (_directory / name).string(); }
    // The marker for an unreadable file keeps it apart from an empty one, which gives "".
    std::string contents(const char* name) const {
        Ref<BXData> data = BXData::dataWithContentsOfFile(path(name));
        return data ? std::string(data->view()) : "<unreadable>";
    }
    // Counts direct entries only, whatever their kind: a subdirectory counts as one.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(_directory), fs::directory_iterator())); }

    fs::path _directory;
};

TEST_F(BXFileWritingTest, WritesValuesThatReadBack) {
    auto dictionary = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Employee")},
                                                         {BXStr("list"), BXArray::arrayWithStrings({"a b", "é"}).get()}});
    // The second round writes over the files of the first, so plain writes are tried on existing
    // files and atomic ones on new files.
    for (bool atomically : {true, false}) {
        ASSERT_TRUE(dictionary->writeToFile(path("d.plist"), atomically));
        Ref<BXDictionary> again = BXDictionary::dictionaryWithContentsOfFile(path("d.plist"));
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isEqual(dictionary));
        ASSERT_TRUE(dictionary->arrayForKey("list")->writeToFile(path("a.plist"), atomically));
        Ref<BXArray> array = BXArray::arrayWithContentsOfFile(path("a.plist"));
        ASSERT_TRUE(array);
        EXPECT_TRUE(array->isEqual(dictionary->arrayForKey("list")));
        // A string is written as its bare text, not as a quoted property list value; the line
        // break at its end comes back too.
        ASSERT_TRUE(BXStr("plain text\n")->writeToFile(path("s.txt"), atomically));
        EXPECT_EQ(contents("s.txt"), "plain text\n");
    }
    // Six writes to three names leave three files, so no atomic write left its temporary file
    // behind.
    EXPECT_EQ(entries(), 3u);
    // The wrong kind of value and a missing file answer none.
    EXPECT_FALSE(BXArray::arrayWithContentsOfFile(path("d.plist")));
    EXPECT_FALSE(BXDictionary::dictionaryWithContentsOfFile(path("a.plist")));
    EXPECT_FALSE(BXDictionary::dictionaryWithContentsOfFile(path("missing.plist")));
}

TEST_F(BXFileWritingTest, SyntaxErrorInFileNamesFileAndLine) {
    ASSERT_TRUE(BXStr("{\n  a = b;\n  c = (d;\n}\n")->writeToFile(path("bad.plist"), false));
    try {
        // A syntax error raises, while a missing file or the wrong kind of value only answers
        // none.
        BXDictionary::dictionaryWithContentsOfFile(path("bad.plist"));
        FAIL() << "no error";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXParseErrorException));
        EXPECT_EQ(e.reason()->utf8(), path("bad.plist") + ":3: expected ',' or ')' in an array");
    }
}

// Only regular files are read: a FIFO would block in open and a device may never end. Each
// failure says why; only a missing file reads as ENOENT.
TEST_F(BXFileWritingTest, ReadsOnlyRegularFilesAndSaysWhyNot) {
    ASSERT_TRUE(BXStr("{a = b; }")->writeToFile(path("real.plist"), false));
    fs::create_directory(path("directory.plist"));
    ASSERT_EQ(::mkfifo(path("fifo.plist").c_str(), 0644), 0);
    // Links are followed before the kind is judged: this one ends at a device and is refused,
    // while link.plist ends at a regular file and is read.
    fs::create_symlink("/dev/zero", path("zero.plist"));
    // The two links point at each other, so resolving either never ends at a file and gives ELOOP.
    fs::create_symlink(path("loop2.plist"), path("loop1.plist"));
    fs::create_symlink(path("loop1.plist"), path("loop2.plist"));
    fs::create_symlink(path("real.plist"), path("link.plist"));
    struct Case {
        const char* name;
        int number;  // 0: read
        const char* reason;
    };
    std::vector<Case> cases = {
        {"link.plist", 0, ""},
        {"missing.plist", ENOENT, "No such file or directory"},
        {"directory.plist", EISDIR, "Is a directory"},
        {"fifo.plist", EINVAL, "not a regular file"},
        {"zero.plist", EINVAL, "not a regular file"},
        {"loop1.plist", ELOOP, "Too many levels of symbolic links"},
    };
    // Root reads files whatever their mode.
    if (::geteuid() != 0) {
        ASSERT_TRUE(BXStr("{a = b; }")->writeToFile(path("private.plist"), false));
        fs::permissions(path("private.plist"), fs::perms::none);
        cases.push_back({"private.plist", EACCES, "Permission denied"});
    }
    int directory = ::open(_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BXFileReadFailure failure;
        // The name is relative to the open directory, and the full path goes along with it. A case
        // with number 0 must give a value and leave the failure's number at 0.
        Ref<BXObject> plist = BXPropertyListWithContentsOfFileAt(directory, c.name, path(c.name), &failure);
        EXPECT_EQ(plist != nullptr, c.number == 0);
        EXPECT_EQ(failure.number, c.number);
        EXPECT_EQ(failure.reason, c.reason);
        // The readers that take only a path must accept and refuse the same files, though they do
        // not say why.
        EXPECT_EQ(BXDictionary::dictionaryWithContentsOfFile(path(c.name)) != nullptr, c.number == 0);
        EXPECT_EQ(BXData::dataWithContentsOfFile(path(c.name)) != nullptr, c.number == 0);
    }
    ::close(directory);
}

// mkstemp makes its file private to the owner; an atomic write leaves the mode a plain create
// gives, 0666 less the umask.
TEST_F(BXFileWritingTest, AtomicWriteLeavesTheModeOfAPlainCreate) {
    struct Case {
        mode_t umask;
        fs::perms mode;
    };
    // 0666 less 022 is 0644, and 0666 less 077 is 0600. Only in the second case does the mode
    // equal the one mkstemp gives, so the first is what shows that the mode is adjusted.
    const Case cases[] = {
        {022, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
        {077, fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const auto& c : cases) {
        // The trace prints the mask in decimal: 18 for 022 and 63 for 077.
        SCOPED_TRACE(c.umask);
        // The mask belongs to the whole process. The checks in the loop are EXPECT, not ASSERT, so
        // that a failure still reaches the line that puts the old one back.
        mode_t old = ::umask(c.umask);
        for (bool atomically : {true, false}) {
            // An existing file could pass its mode on, so each write has to create the file anew.
            fs::remove(path("mode.txt"));
            EXPECT_TRUE(BXStr("text")->writeToFile(path("mode.txt"), atomically));
            EXPECT_EQ(fs::status(path("mode.txt")).permissions(), c.mode) << atomically;
        }
        ::umask(old);
    }
}

TEST_F(BXFileWritingTest, FailedAtomicWriteKeepsOldFileAndLeavesNoTemporary) {
    auto small = BXArray::arrayWithStrings({"old"});
    ASSERT_TRUE(small->writeToFile(path("list.plist"), true));
    std::string before = contents("list.plist");
    // 64 KiB is sixteen times the limit of 4096 bytes set below, so the write fails with part of
    // the data already out.
    std::string big(64 * 1024, 'x');
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(BXArray::arrayWithStrings({big})->writeToFile(path("list.plist"), true));
        EXPECT_FALSE(BXStr(big)->writeToFile(path("list.plist"), true));
    }
    EXPECT_EQ(contents("list.plist"), before);
    // Two failed writes, and list.plist is still the only entry: each one cleared its temporary
    // file away.
    EXPECT_EQ(entries(), 1u);

    // A target that cannot be replaced (a directory) fails after the temporary file was written.
    fs::create_directory(path("dir.plist"));
    // A file cannot be renamed over a directory, so the error comes at the last step, when the
    // data is complete.
    EXPECT_FALSE(small->writeToFile(path("dir.plist"), true));
    EXPECT_TRUE(fs::is_directory(path("dir.plist")));
    // list.plist and dir.plist; a third entry would be a temporary file.
    EXPECT_EQ(entries(), 2u);

    // A plain write does what it can; the failure is still reported.
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(BXStr(big)->writeToFile(path("list.plist"), false));
    }
}

}  // namespace
