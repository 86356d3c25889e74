// BXStringPathsTest.cpp - path operations on strings, as a table of inputs and answers.
#include "plinth/BXPathUtilities.h"
#include "plinth/Plinth.h"

#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Answers of the one-argument operations for one input; "(none)" marks a none answer.
struct PathRow {
    const char* path;
    // Trailing slashes do not count, so "/tmp/lock/" answers "lock"; the root answers itself.
    const char* last;
    const char* deletingLast;
    // Given without its dot. A dot that starts or ends the name does not make an extension, so
    // ".profile" and "name." both answer empty text.
    const char* extension;
    // Only the last extension goes: "archive.tar.gz" becomes "archive.tar". Repeated and trailing
    // slashes disappear even when there is no extension to remove.
    const char* deletingExtension;
    // The root is a component of its own, which is why "/tmp" reads "/|tmp". Without it, absolute
    // and relative paths could not be told apart when put together again.
    const char* components;  // joined by "|"
};

const PathRow pathRows[] = {
    {"/tmp/scratch.tiff", "scratch.tiff", "/tmp", "tiff", "/tmp/scratch", "/|tmp|scratch.tiff"},
    {"/tmp/lock/", "lock", "/tmp", "", "/tmp/lock", "/|tmp|lock"},
    {"/tmp", "tmp", "/", "", "/tmp", "/|tmp"},
    {"/", "/", "/", "", "/", "/"},
    {"", "", "", "", "", ""},
    {"scratch.tiff", "scratch.tiff", "", "tiff", "scratch", "scratch.tiff"},
    {"a//b///c.d/", "c.d", "a/b", "d", "a/b/c", "a|b|c.d"},
    {"dir.mwmodeld/index", "index", "dir.mwmodeld", "", "dir.mwmodeld/index", "dir.mwmodeld|index"},
    {"archive.tar.gz", "archive.tar.gz", "", "gz", "archive.tar", "archive.tar.gz"},
    {"/home/.profile", ".profile", "/home", "", "/home/.profile", "/|home|.profile"},
    {"name.", "name.", "", "", "name.", "name."},
    {"SQLiteMWAdaptor.framework", "SQLiteMWAdaptor.framework", "", "framework", "SQLiteMWAdaptor",
     "SQLiteMWAdaptor.framework"},
};

TEST(BXStringPathsTest, TakesPathsApart) {
    for (const PathRow& row : pathRows) {
        SCOPED_TRACE(row.path);
        Ref<BXString> path = BXStr(row.path);
        EXPECT_EQ(path->lastPathComponent()->utf8(), row.last);
        EXPECT_EQ(path->stringByDeletingLastPathComponent()->utf8(), row.deletingLast);
        EXPECT_EQ(path->pathExtension()->utf8(), row.extension);
        EXPECT_EQ(path->stringByDeletingPathExtension()->utf8(), row.deletingExtension);
        Ref<BXArray> components = path->pathComponents();
        EXPECT_EQ(components->componentsJoinedByString("|")->utf8(), row.components);
        // Putting the components together again gives the path without repeated or trailing slashes.
        EXPECT_EQ(BXString::pathWithComponents(components)->utf8(), path->stringByStandardizingPath()->utf8());
    }
}

struct JoinRow {
    const char* path;
    const char* argument;
    // Exactly one slash stands at the joint, whatever the two sides bring: "/tmp/" and "/scratch/"
    // give "/tmp/scratch". An empty side adds no slash.
    const char* appendingComponent;
    // The rows marked "(none)" have an argument with a slash in it, or a path without a file name
    // to extend, such as "/" or the empty path. An empty extension leaves the path as it is,
    // without a dot.
    const char* appendingExtension;
};

const JoinRow joinRows[] = {
    {"/tmp", "scratch", "/tmp/scratch", "/tmp.scratch"},
    {"/tmp/", "/scratch/", "/tmp/scratch", "(none)"},
    {"/", "tmp", "/tmp", "(none)"},
    {"", "tmp", "tmp", "(none)"},
    {"a", "", "a", "a"},
    {"/tmp/scratch.old", "tiff", "/tmp/scratch.old/tiff", "/tmp/scratch.old.tiff"},
    {"model", "a/b", "model/a/b", "(none)"},
};

TEST(BXStringPathsTest, PutsPathsTogether) {
    for (const JoinRow& row : joinRows) {
        SCOPED_TRACE(std::string(row.path) + " + " + row.argument);
        Ref<BXString> path = BXStr(row.path);
        EXPECT_EQ(path->stringByAppendingPathComponent(row.argument)->utf8(), row.appendingComponent);
        // Unlike the component call above, this may answer null, so it is tested before its text
        // is read.
        Ref<BXString> extended = path->stringByAppendingPathExtension(row.argument);
        EXPECT_EQ(extended ? extended->utf8() : "(none)", row.appendingExtension);
    }
    EXPECT_EQ(BXString::pathWithComponents(BXArray::arrayWithStrings({"/", "usr", "lib"}))->utf8(), "/usr/lib");
    // A slash at the end of a component is not carried into the result.
    EXPECT_EQ(BXString::pathWithComponents(BXArray::arrayWithStrings({"a", "b/"}))->utf8(), "a/b");
    EXPECT_EQ(BXString::pathWithComponents(BXArray::array())->utf8(), "");
    // Components must be strings; a number among them raises instead of being turned into text.
    EXPECT_THROW(BXString::pathWithComponents(BXArray::arrayWithObject(BXNumber::numberWithInt(1))), BXException);
}

TEST(BXStringPathsTest, StandardizesLexically) {
    // Works on the text alone. In "a/../../b" the first ".." cancels "a", the second has nothing
    // left to cancel and stays, giving "../b". Above the root there is nothing, so "/../a" is
    // "/a". A relative path that cancels out completely becomes ".", while an empty one stays
    // empty.
    struct {
        const char* path;
        const char* standardized;
    } rows[] = {
        {"/a/./b//c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/../a", "/a"},   {"a/../../b", "../b"},
        {"./a", "a"},             {"a/..", "."},         {"", ""},          {"/..", "/"},
    };
    for (const auto& row : rows) EXPECT_EQ(BXStr(row.path)->stringByStandardizingPath()->utf8(), row.standardized) << row.path;
    EXPECT_TRUE(BXStr("/x")->isAbsolutePath());
    // A leading tilde counts as absolute, since it stands for a home directory.
    EXPECT_TRUE(BXStr("~/x")->isAbsolutePath());
    EXPECT_FALSE(BXStr("x/y")->isAbsolutePath());
    EXPECT_FALSE(BXStr("")->isAbsolutePath());
}

TEST(BXStringPathsTest, ExpandsTheTilde) {
    // The value ends in a slash on purpose for the checks below: the expansion must neither keep
    // it nor double it.
    ScopedEnvironment home("HOME", "/home/tester/");
    EXPECT_EQ(BXStr("~")->stringByExpandingTildeInPath()->utf8(), "/home/tester");
    EXPECT_EQ(BXStr("~/models/")->stringByExpandingTildeInPath()->utf8(), "/home/tester/models");
    // Standardizing expands the tilde as well, and then cancels "a" with the "..".
    EXPECT_EQ(BXStr("~/a/../b")->stringByStandardizingPath()->utf8(), "/home/tester/b");
    // A tilde is expanded at the start of the path only.
    EXPECT_EQ(BXStr("/x/~")->stringByExpandingTildeInPath()->utf8(), "/x/~");
    // When the user is unknown the path comes back unchanged, not as null or empty text.
    EXPECT_EQ(BXStr("~no-such-user-here/x")->stringByExpandingTildeInPath()->utf8(), "~no-such-user-here/x");
    // Looked up instead of written out, because the home directory of root differs between
    // systems.
    Ref<BXString> rootHome = BXHomeDirectoryForUser("root");
    ASSERT_TRUE(rootHome);
    EXPECT_EQ(BXStr("~root/x")->stringByExpandingTildeInPath()->utf8(), rootHome->stringByAppendingPathComponent("x")->utf8());
}

TEST(BXStringPathsTest, ResolvesSymbolicLinksInTheExistingPart) {
    namespace fs = std::filesystem;
    TemporaryDirectory temporary;
    fs::path base = temporary.path();
    fs::create_directories(base / "real" / "inner");
    fs::create_directory_symlink(base / "real", base / "link");
    // The temporary directory may itself lie behind a symbolic link, so the expected path has to
    // be the canonical one and not simply base / "real".
    std::string real = fs::canonical(base / "real").string();

    EXPECT_EQ(BXStr((base / "link" / "inner").string())->stringByResolvingSymlinksInPath()->utf8(), real + "/inner");
    // The part after the last existing directory is kept as given: a file about to be written.
    EXPECT_EQ(BXStr((base / "link" / "new" / "file.txt").string())->stringByResolvingSymlinksInPath()->utf8(),
              real + "/new/file.txt");
    // No part of this path needs to exist: the "x/.." is still cancelled, and the relative path
    // stays relative.
    EXPECT_EQ(BXStr("no-such-dir-anywhere/x/..")->stringByResolvingSymlinksInPath()->utf8(), "no-such-dir-anywhere");
}

}  // namespace
