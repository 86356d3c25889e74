// BXFileWritingTest.cpp - whole-file writes of strings, arrays and dictionaries, atomic or not.
#include "plinth/BXPropertyList.h"
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

class BXFileWritingTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bxwrite.XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        _directory = pattern;
    }
    void TearDown() override { fs::remove_all(_directory); }

    std::string path(const char* name) const { return (_directory / name).string(); }
    std::string contents(const char* name) const {
        Ref<BXData> data = BXData::dataWithContentsOfFile(path(name));
        return data ? std::string(data->view()) : "<unreadable>";
    }
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(_directory), fs::directory_iterator())); }

    fs::path _directory;
};

TEST_F(BXFileWritingTest, WritesValuesThatReadBack) {
    auto dictionary = BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("Employee")},
                                                         {BXStr("list"), BXArray::arrayWithStrings({"a b", "é"}).get()}});
    for (bool atomically : {true, false}) {
        ASSERT_TRUE(dictionary->writeToFile(path("d.plist"), atomically));
        Ref<BXDictionary> again = BXDictionary::dictionaryWithContentsOfFile(path("d.plist"));
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isEqual(dictionary));
        ASSERT_TRUE(dictionary->arrayForKey("list")->writeToFile(path("a.plist"), atomically));
        Ref<BXArray> array = BXArray::arrayWithContentsOfFile(path("a.plist"));
        ASSERT_TRUE(array);
        EXPECT_TRUE(array->isEqual(dictionary->arrayForKey("list")));
        ASSERT_TRUE(BXStr("plain text\n")->writeToFile(path("s.txt"), atomically));
        EXPECT_EQ(contents("s.txt"), "plain text\n");
    }
    EXPECT_EQ(entries(), 3u);
    // The wrong kind of value and a missing file answer none.
    EXPECT_FALSE(BXArray::arrayWithContentsOfFile(path("d.plist")));
    EXPECT_FALSE(BXDictionary::dictionaryWithContentsOfFile(path("a.plist")));
    EXPECT_FALSE(BXDictionary::dictionaryWithContentsOfFile(path("missing.plist")));
}

TEST_F(BXFileWritingTest, SyntaxErrorInFileNamesFileAndLine) {
    ASSERT_TRUE(BXStr("{\n  a = b;\n  c = (d;\n}\n")->writeToFile(path("bad.plist"), false));
    try {
        BXDictionary::dictionaryWithContentsOfFile(path("bad.plist"));
        FAIL() << "no error";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXParseErrorException));
        EXPECT_EQ(e.reason()->utf8(), path("bad.plist") + ":3: expected ',' or ')' in an array");
    }
}

// Lowers the file-size limit for one scope, so that writes past it fail with EFBIG (even for
// root, which file permissions would not stop).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_old);
        rlimit limit = _old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }

private:
    rlimit _old;
    void (*_oldHandler)(int);
};

TEST_F(BXFileWritingTest, FailedAtomicWriteKeepsOldFileAndLeavesNoTemporary) {
    auto small = BXArray::arrayWithStrings({"old"});
    ASSERT_TRUE(small->writeToFile(path("list.plist"), true));
    std::string before = contents("list.plist");
    std::string big(64 * 1024, 'x');
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(BXArray::arrayWithStrings({big})->writeToFile(path("list.plist"), true));
        EXPECT_FALSE(BXStr(big)->writeToFile(path("list.plist"), true));
    }
    EXPECT_EQ(contents("list.plist"), before);
    EXPECT_EQ(entries(), 1u);

    // A target that cannot be replaced (a directory) fails after the temporary file was written.
    fs::create_directory(path("dir.plist"));
    EXPECT_FALSE(small->writeToFile(path("dir.plist"), true));
    EXPECT_TRUE(fs::is_directory(path("dir.plist")));
    EXPECT_EQ(entries(), 2u);

    // A plain write does what it can; the failure is still reported.
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(BXStr(big)->writeToFile(path("list.plist"), false));
    }
}

}  // namespace
