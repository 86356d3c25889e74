// BXFileManagerTest.cpp - file operations on a real file system, in a temporary directory.
#include "plinth/BXFileManager.h"
#include "plinth/BXDate.h"
#include "plinth/Plinth.h"

#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Drives the shared file manager over real files and checks the results with std::filesystem,
// streams and stat rather than through the manager alone. Each test builds its tree in a temporary
// directory of its own, runs one kind of operation, then looks at what is on disk and at what the
// manager reports. The last error is state that all calls share, so a test reads it right after
// the call that failed. Tree operations also report to a handler, whose answer decides whether
// they go on.
BXFileManager* manager() { return BXFileManager::defaultManager(); }

// The stream closes on return, so the bytes are on file before a test sets a mode or a date. A
// write that came after setModificationTime would renew the date.
void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as "", so a match with non-empty text also shows that the
// file exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets a file's modification time to a whole number of seconds, without following links.
void setModificationTime(const std::string& path, time_t seconds) {
    // The first entry is the access time, the second the modification time. With zero nanoseconds
    // the dates read back as whole doubles, which the tests can compare exactly.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT leaves only this helper, which has to return void for that; the calling test
    // goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Reads the number from the error dictionary, to compare it with lastErrorNumber(). No error, or
// no number in it, gives 0, which no errno value equals.
int lastErrorNumberInInfo() {
    Ref<BXDictionary> error = manager()->lastError();
    auto number = error ? BXCast<BXNumber>(error->objectForKey("ErrorNumber")) : nullptr;
    return number ? number->intValue() : 0;
}

// Records what a tree operation reports, and answers `proceed` to every error.
class RecordingHandler : public BXFileManagerHandler {
public:
    explicit RecordingHandler(bool proceed) : _proceed(proceed) {}
    // Keeps the last component alone, so that expectations do not depend on where the temporary
    // directory lies. The order of the calls is kept.
    void fileManager(BXFileManager*, BXString* path) override { processed.push_back(path->lastPathComponent()->utf8()); }
    // Told apart from the overload above by its second parameter alone. The dictionary is held in
    // a Ref, so a test can examine it after the operation has returned.
    bool fileManager(BXFileManager*, BXDictionary* errorInfo) override {
        errors.emplace_back(errorInfo);
        return _proceed;
    }
    std::vector<std::string> processed;
    std::vector<Ref<BXDictionary>> errors;

private:
    // Fixed for the handler's life: one handler either skips past each error or stops at the
    // first.
    bool _proceed;
};

TEST(BXFileManagerTest, AnswersWhatExistsAndListsDirectoriesInOrder) {
    TemporaryDirectory temporary;
    // The expected listing follows byte order: "C" (0x43) comes before "a" (0x61), and a name that
    // starts with 0xC3 comes after the ASCII ones. An order that ignored case would put
    // "a.mwmodeld" first.
    for (const char* name : {"b.txt", "a.mwmodeld", "C", "\xC3\xA9t\xC3\xA9"}) writeFile(temporary / name, "x");
    fs::create_symlink(temporary / "missing", temporary / "dangling");

    bool isDirectory = false;
    EXPECT_TRUE(manager()->fileExistsAtPath(BXStr(temporary.path()), &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_TRUE(manager()->fileExistsAtPath(BXStr(temporary / "b.txt"), &isDirectory));
    // The call before left this true, so false here shows that the answer is written for plain
    // files too, not just set for directories.
    EXPECT_FALSE(isDirectory);
    // Existence follows links, so a link to a missing target does not exist. The listing below
    // still names it, since it is an entry of the directory.
    EXPECT_FALSE(manager()->fileExistsAtPath(BXStr(temporary / "dangling")));
    EXPECT_FALSE(manager()->fileExistsAtPath(nullptr));
    EXPECT_TRUE(manager()->isReadableFileAtPath(BXStr(temporary / "b.txt")));
    EXPECT_TRUE(manager()->isWritableFileAtPath(BXStr(temporary / "b.txt")));
    EXPECT_FALSE(manager()->isReadableFileAtPath(BXStr(temporary / "nothing")));
    EXPECT_FALSE(manager()->isWritableFileAtPath(BXStr(temporary / "nothing")));

    Ref<BXArray> contents = manager()->directoryContentsAtPath(BXStr(temporary.path()));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->componentsJoinedByString(",")->utf8(), "C,a.mwmodeld,b.txt,dangling,\xC3\xA9t\xC3\xA9");
    // A listing that succeeds leaves no last error behind.
    EXPECT_EQ(manager()->lastError(), nullptr);

    EXPECT_EQ(manager()->directoryContentsAtPath(BXStr(temporary / "b.txt")), nullptr);
    EXPECT_EQ(manager()->lastErrorNumber(), ENOTDIR);
    EXPECT_EQ(manager()->directoryContentsAtPath(BXStr(temporary / "nothing")), nullptr);
    EXPECT_EQ(manager()->lastErrorNumber(), ENOENT);
    EXPECT_EQ(manager()->lastError()->stringForKey("Path")->utf8(), temporary / "nothing");
    // The operation is named like a selector, with a colon for its argument.
    EXPECT_EQ(manager()->lastError()->stringForKey("Operation")->utf8(), "directoryContentsAtPath:");
}

TEST(BXFileManagerTest, CreatesOneDirectoryWithTheModeAsked) {
    TemporaryDirectory temporary;
    // A mask of 077 strips all group and other bits, so the two directories below must come out
    // different. The mask belongs to the whole process and is put back before the checks.
    mode_t oldMask = ::umask(077);
    EXPECT_TRUE(manager()->createDirectoryAtPath(BXStr(temporary / "plain"), nullptr));
    auto attributes = BXDictionary::dictionaryWithPairs({{BXFilePosixPermissions, BXNumber::numberWithInt(0755)}});
    // mkdir alone would give 0755 less 077, that is 0700. The 0755 expected below needs the mode
    // to hold in spite of the mask.
    EXPECT_TRUE(manager()->createDirectoryAtPath(BXStr(temporary / "shared"), attributes));
    ::umask(oldMask);
    // Without attributes the mask applies: 0777 less 077 is 0700.
    EXPECT_EQ(fs::status(temporary / "plain").permissions(), fs::perms::owner_all);
    EXPECT_EQ(static_cast<unsigned>(fs::status(temporary / "shared").permissions()), 0755u);

    EXPECT_FALSE(manager()->createDirectoryAtPath(BXStr(temporary / "plain"), nullptr));
    EXPECT_EQ(manager()->lastErrorNumber(), EEXIST);
    // Only the last component is created; the missing parent "no" is an error and is not made on
    // the way.
    EXPECT_FALSE(manager()->createDirectoryAtPath(BXStr(temporary / "no/parent"), nullptr));
    EXPECT_EQ(manager()->lastErrorNumber(), ENOENT);
    EXPECT_EQ(lastErrorNumberInInfo(), ENOENT);
}

TEST(BXFileManagerTest, RemovesTreesWithoutFollowingLinksOutOfThem) {
    TemporaryDirectory temporary;
    fs::create_directories(temporary / "outside/kept");
    writeFile(temporary / "outside/kept/file", "keep me");
    fs::create_directories(temporary / "tree/a/b");
    writeFile(temporary / "tree/a/b/deep", "x");
    writeFile(temporary / "tree/top", "x");
    // A removal that went through this link would delete outside/kept/file, which the check below
    // reads back.
    fs::create_directory_symlink(temporary / "outside", temporary / "tree/a/link-to-outside");
    fs::create_symlink(temporary / "outside/kept/file", temporary / "tree/link-to-file");

    EXPECT_TRUE(manager()->removeFileAtPath(BXStr(temporary / "tree"), nullptr));
    // symlink_status does not follow links, so even a broken link left at this path would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary / "tree")));
    EXPECT_EQ(readFile(temporary / "outside/kept/file"), "keep me");

    // A link given as the path is removed itself, not what it points at.
    fs::create_directory_symlink(temporary / "outside", temporary / "link");
    EXPECT_TRUE(manager()->removeFileAtPath(BXStr(temporary / "link"), nullptr));
    EXPECT_TRUE(fs::exists(temporary / "outside/kept/file"));

    EXPECT_FALSE(manager()->removeFileAtPath(BXStr(temporary / "nothing"), nullptr));
    EXPECT_EQ(manager()->lastErrorNumber(), ENOENT);
}

TEST(BXFileManagerTest, CopiesTreesKeepingModesDatesAndLinks) {
    TemporaryDirectory temporary;
    fs::create_directories(temporary / "model.mwmodeld/sub");
    writeFile(temporary / "model.mwmodeld/index.mwmodeld", "{ entities = (); }");
    ::chmod((temporary / "model.mwmodeld/index.mwmodeld").c_str(), 0640);
    // Set after the content is written, since writing renews the date.
    setModificationTime(temporary / "model.mwmodeld/index.mwmodeld", 1000000000);
    // The target is relative, so the link in the copy leads to the copied index. The copy has to
    // keep this text as it stands and not resolve it.
    fs::create_symlink("index.mwmodeld", temporary / "model.mwmodeld/alias");
    writeFile(temporary / "model.mwmodeld/sub/Employee.plist", "{}");
    ::chmod((temporary / "model.mwmodeld/sub").c_str(), 0750);
    // Comes after Employee.plist is written, because a new entry renews its directory's date. The
    // copy meets the same rule: the date of copy/sub can hold only if it is set once the children
    // are in place.
    setModificationTime(temporary / "model.mwmodeld/sub", 1100000000);

    ASSERT_TRUE(manager()->copyPath(BXStr(temporary / "model.mwmodeld"), BXStr(temporary / "copy"), nullptr));
    EXPECT_EQ(readFile(temporary / "copy/index.mwmodeld"), "{ entities = (); }");
    EXPECT_EQ(readFile(temporary / "copy/sub/Employee.plist"), "{}");
    EXPECT_EQ(static_cast<unsigned>(fs::status(temporary / "copy/index.mwmodeld").permissions()), 0640u);
    EXPECT_EQ(static_cast<unsigned>(fs::status(temporary / "copy/sub").permissions()), 0750u);
    // The flag says whether to follow a link at the end of the path; false describes the entry
    // itself.
    Ref<BXDictionary> file = manager()->fileAttributesAtPath(BXStr(temporary / "copy/index.mwmodeld"), false);
    EXPECT_EQ(BXCast<BXDate>(file->objectForKey(BXFileModificationDate))->timeIntervalSince1970(), 1000000000.0);
    Ref<BXDictionary> sub = manager()->fileAttributesAtPath(BXStr(temporary / "copy/sub"), false);
    EXPECT_EQ(BXCast<BXDate>(sub->objectForKey(BXFileModificationDate))->timeIntervalSince1970(), 1100000000.0);
    ASSERT_TRUE(fs::is_symlink(temporary / "copy/alias"));
    EXPECT_EQ(fs::read_symlink(temporary / "copy/alias"), "index.mwmodeld");

    // The copy from above is already there, and a copy neither merges into an existing destination
    // nor replaces it.
    EXPECT_FALSE(manager()->copyPath(BXStr(temporary / "model.mwmodeld"), BXStr(temporary / "copy"), nullptr));
    EXPECT_EQ(manager()->lastErrorNumber(), EEXIST);
    // The destination lies inside the source, where a copy would meet its own output as it walks.
    // It is refused with EINVAL before anything is created, as the last check shows.
    EXPECT_FALSE(manager()->copyPath(BXStr(temporary / "model.mwmodeld"), BXStr(temporary / "model.mwmodeld/sub/again"), nullptr));
    EXPECT_EQ(manager()->lastErrorNumber(), EINVAL);
    EXPECT_FALSE(fs::exists(temporary / "model.mwmodeld/sub/again"));
}

TEST(BXFileManagerTest, HandlerDecidesWhetherATreeOperationGoesOnAfterAnError) {
    TemporaryDirectory temporary;
    fs::create_directories(temporary / "source");
    // The names put the pipe between two plain files, so a.txt is handled before the error and
    // z.txt after it.
    writeFile(temporary / "source/a.txt", "a");
    ASSERT_EQ(::mkfifo((temporary / "source/p").c_str(), 0600), 0);  // cannot be copied
    writeFile(temporary / "source/z.txt", "z");

    // Without a handler, and with one that says no, the copy stops at the pipe.
    EXPECT_FALSE(manager()->copyPath(BXStr(temporary / "source"), BXStr(temporary / "bare"), nullptr));
    EXPECT_FALSE(fs::exists(temporary / "bare/z.txt"));
    auto stopping = make<RecordingHandler>(false);
    EXPECT_FALSE(manager()->copyPath(BXStr(temporary / "source"), BXStr(temporary / "stopped"), stopping));
    // The pipe is in the list although its copy failed, so a path is reported before it is tried.
    // The root comes first, and z.txt is never reached.
    EXPECT_EQ(stopping->processed, (std::vector<std::string>{"source", "a.txt", "p"}));
    EXPECT_FALSE(fs::exists(temporary / "stopped/z.txt"));

    // Proceeding skips the pipe and copies the rest; the copy still answers NO.
    auto proceeding = make<RecordingHandler>(true);
    EXPECT_FALSE(manager()->copyPath(BXStr(temporary / "source"), BXStr(temporary / "skipped"), proceeding));
    EXPECT_EQ(readFile(temporary / "skipped/z.txt"), "z");
    // One error for the one pipe; a second would mean that skipping it had upset the rest.
    ASSERT_EQ(proceeding->errors.size(), 1u);
    BXDictionary* error = proceeding->errors[0];
    EXPECT_EQ(error->stringForKey("Operation")->utf8(), "copyPath:toPath:handler:");
    EXPECT_EQ(error->stringForKey("Path")->utf8(), temporary / "source/p");
    // Path and ToPath name the failing entry on both sides, not the roots given to copyPath.
    EXPECT_EQ(error->stringForKey("ToPath")->utf8(), temporary / "skipped/p");
    EXPECT_EQ(BXCast<BXNumber>(error->objectForKey("ErrorNumber"))->intValue(), ENOTSUP);
    EXPECT_FALSE(error->stringForKey("Error")->isEmpty());
    // z.txt was copied after the pipe failed, yet the pipe's error is still the last one: later
    // successes within the operation do not clear it.
    EXPECT_EQ(manager()->lastErrorNumber(), ENOTSUP);
}

TEST(BXFileManagerTest, MovesByRenamingAndNeverReplaces) {
    TemporaryDirectory temporary;
    fs::create_directories(temporary / "old/inner");
    writeFile(temporary / "old/inner/file", "moved");
    EXPECT_TRUE(manager()->movePath(BXStr(temporary / "old"), BXStr(temporary / "new"), nullptr));
    EXPECT_FALSE(fs::exists(temporary / "old"));
    EXPECT_EQ(readFile(temporary / "new/inner/file"), "moved");

    writeFile(temporary / "other", "other");
    // rename(2) would refuse to put a file over a directory with EISDIR. EEXIST shows that the
    // destination is refused because it is taken, whatever its kind.
    EXPECT_FALSE(manager()->movePath(BXStr(temporary / "other"), BXStr(temporary / "new"), nullptr));
    EXPECT_EQ(manager()->lastErrorNumber(), EEXIST);
    // Both sides are read back, as a refused move must leave each of them as it was.
    EXPECT_EQ(readFile(temporary / "other"), "other");
    EXPECT_EQ(readFile(temporary / "new/inner/file"), "moved");
}

// Swapping a directory with a file in one step; a missing side swaps nothing.
TEST(BXFileManagerTest, ExchangesTwoPathsInOneStep) {
    TemporaryDirectory temporary;
    fs::create_directories(temporary / "tree/inner");
    writeFile(temporary / "tree/inner/file", "tree");
    writeFile(temporary / "file", "file");
    EXPECT_TRUE(manager()->exchangePath(BXStr(temporary / "tree"), BXStr(temporary / "file"), nullptr));
    // The directory now goes by the name "file", so its content is found under file/inner/file,
    // while "tree" has become the plain file.
    EXPECT_EQ(readFile(temporary / "file/inner/file"), "tree");
    EXPECT_EQ(readFile(temporary / "tree"), "file");
    // The path is a directory: synchronizing covers the entries that an exchange changes, not just
    // file data.
    EXPECT_TRUE(manager()->synchronizeFileAtPath(BXStr(temporary.path())));

    RecordingHandler handler(true);
    EXPECT_FALSE(manager()->exchangePath(BXStr(temporary / "tree"), BXStr(temporary / "missing"), &handler));
    // The handler says to proceed, but one swap has no rest to go on with: a single error is
    // recorded and the call still answers false.
    ASSERT_EQ(handler.errors.size(), 1u);
    // Path names the first argument, even though the missing one is the second.
    EXPECT_EQ(handler.errors[0]->stringForKey("Path")->utf8(), temporary / "tree");
    EXPECT_EQ(handler.errors[0]->stringForKey("Error")->utf8(), "No such file or directory");
    EXPECT_EQ(readFile(temporary / "tree"), "file");
    EXPECT_FALSE(manager()->synchronizeFileAtPath(BXStr(temporary / "missing")));
    EXPECT_EQ(manager()->lastErrorNumber(), ENOENT);
}

TEST(BXFileManagerTest, MovesAcrossFileSystemsByCopyingThenRemoving) {
    TemporaryDirectory temporary;
    struct stat here, there;
    // A rename works only within one file system, so the fallback runs only if the two device
    // numbers differ. If either stat fails, the test is skipped as well.
    if (::stat(temporary.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    std::string destination = "/dev/shm/plinth-move-" + std::to_string(::getpid());
    // The process number keeps concurrent runs apart, but numbers are reused, so an earlier run
    // may have left a tree here. It would make the move fail, since a move never replaces.
    fs::remove_all(destination);
    fs::create_directories(temporary / "tree/sub");
    writeFile(temporary / "tree/sub/file", "across");
    setModificationTime(temporary / "tree/sub/file", 1200000000);

    EXPECT_TRUE(manager()->movePath(BXStr(temporary / "tree"), BXStr(destination), nullptr));
    EXPECT_FALSE(fs::exists(temporary / "tree"));
    EXPECT_EQ(readFile(destination + "/sub/file"), "across");
    Ref<BXDictionary> attributes = manager()->fileAttributesAtPath(BXStr(destination + "/sub/file"), true);
    // A copy gets a new date unless it is set, so this shows that the fallback carries dates over
    // as copyPath does.
    EXPECT_EQ(BXCast<BXDate>(attributes->objectForKey(BXFileModificationDate))->timeIntervalSince1970(), 1200000000.0);
    // The destination lies outside the temporary directory and has to be removed by hand.
    fs::remove_all(destination);
}

TEST(BXFileManagerTest, AttributesDescribeTheFileOrTheLink) {
    TemporaryDirectory temporary;
    writeFile(temporary / "data", "12345");
    ::chmod((temporary / "data").c_str(), 0604);
    setModificationTime(temporary / "data", 1234567890);
    fs::create_symlink("data", temporary / "link");

    // Following the link describes "data": five bytes, a regular file, mode 0604. With false,
    // further down, the same path is described as a symbolic link.
    Ref<BXDictionary> file = manager()->fileAttributesAtPath(BXStr(temporary / "link"), true);
    ASSERT_TRUE(file);
    EXPECT_EQ(BXCast<BXNumber>(file->objectForKey(BXFileSize))->longLongValue(), 5);
    EXPECT_TRUE(file->stringForKey(BXFileType.view())->isEqualToString(BXFileTypeRegular));
    EXPECT_EQ(BXCast<BXNumber>(file->objectForKey(BXFilePosixPermissions))->intValue(), 0604);
    EXPECT_EQ(BXCast<BXDate>(file->objectForKey(BXFileModificationDate))->timeIntervalSince1970(), 1234567890.0);
    EXPECT_EQ(BXCast<BXNumber>(file->objectForKey(BXFileOwnerAccountID))->unsignedIntValue(), ::getuid());
    EXPECT_TRUE(file->stringForKey(BXFileOwnerAccountName.view()));

    Ref<BXDictionary> link = manager()->fileAttributesAtPath(BXStr(temporary / "link"), false);
    EXPECT_TRUE(link->stringForKey(BXFileType.view())->isEqualToString(BXFileTypeSymbolicLink));
    Ref<BXDictionary> directory = manager()->fileAttributesAtPath(BXStr(temporary.path()), false);
    EXPECT_TRUE(directory->stringForKey(BXFileType.view())->isEqualToString(BXFileTypeDirectory));

    EXPECT_EQ(manager()->fileAttributesAtPath(BXStr(temporary / "nothing"), true), nullptr);
    EXPECT_EQ(manager()->lastErrorNumber(), ENOENT);
    EXPECT_EQ(manager()->currentDirectoryPath()->utf8(), fs::current_path().string());
}

}  // namespace
