// BXUserDefaultsTest.cpp - the order of the sources, command-line parsing and the typed readers.
//
// Every instance here is made from explicit sources, so nothing depends on the machine's own
// environment or defaults file.
#include "plinth/BXUserDefaults.h"
#include "plinth/Plinth.h"

#include "CapturedLog.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The stream closes when the function returns, so the whole text is on disk before a test builds
// its defaults. Binary mode keeps line ends as written.
void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// An empty value stays in the dictionary as an empty string, which the file location test relies
// on to tell empty from absent.
Ref<BXDictionary> environmentOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
    auto environment = make<BXMutableDictionary>();
    for (const auto& [name, value] : entries) environment->setObject(BXStr(value), name);
    return environment;
}

// A null reference becomes "(none)", so a missing value shows up as a readable mismatch and not as
// a crash.
std::string textOf(const Ref<BXObject>& value) { return value ? value->description()->utf8() : "(none)"; }

// Each key is present in a different set of sources, so the answer shows which one wins: A is in
// all four, B in arguments and file, C in environment and file, D in file and registered, E only
// registered, F nowhere.
TEST(BXUserDefaultsTest, SourcesAreAskedInOrder) {
    TemporaryDirectory temporary;
    writeFile(temporary / "defaults.plist", "{ A = file; B = file; C = file; D = file; }");
    auto defaults = make<BXUserDefaults>(BXArray::arrayWithStrings({"prog", "-A", "argument", "-B", "argument"}),
                                         environmentOf({{"A", "environment"}, {"C", "environment"}}),
                                         BXStr(temporary / "defaults.plist"));
    defaults->registerDefaults(BXDictionary::dictionaryWithPairs(
        {{BXStr("A"), BXStr("registered")}, {BXStr("D"), BXStr("registered")}, {BXStr("E"), BXStr("registered")}}));

    EXPECT_EQ(textOf(defaults->objectForKey("A")), "argument");
    EXPECT_EQ(textOf(defaults->objectForKey("B")), "argument");
    EXPECT_EQ(textOf(defaults->objectForKey("C")), "environment");
    EXPECT_EQ(textOf(defaults->objectForKey("D")), "file");
    EXPECT_EQ(textOf(defaults->objectForKey("E")), "registered");
    EXPECT_EQ(textOf(defaults->objectForKey("F")), "(none)");

    // Values set by the program come first, until they are removed again.
    defaults->setObject(BXStr("set"), "A");
    EXPECT_EQ(textOf(defaults->objectForKey("A")), "set");
    // Removal drops only the value set by the program, so the argument underneath shows again.
    defaults->removeObjectForKey("A");
    EXPECT_EQ(textOf(defaults->objectForKey("A")), "argument");
    // Registering a key a second time replaces its earlier registered value.
    defaults->registerDefaults(BXDictionary::dictionaryWithPairs({{BXStr("E"), BXStr("later")}}));
    EXPECT_EQ(textOf(defaults->objectForKey("E")), "later");
}

// The first argument is skipped as the program's name even though it starts with a dash. After
// that a dash and a name take the next argument as value, even one with its own dash, so -Count
// reads -5.
TEST(BXUserDefaultsTest, CommandLineGivesNamePairs) {
    auto defaults = make<BXUserDefaults>(
        BXArray::arrayWithStrings({"-NotTheProgram", "x", "input.txt", "-MWAdaptorDebugEnabled", "YES", "-Count", "-5",
                                   "-9", "nine", "-", "dash", "-_private", "p", "-Dangling"}),
        nullptr, nullptr);
    EXPECT_EQ(textOf(defaults->objectForKey("MWAdaptorDebugEnabled")), "YES");
    EXPECT_EQ(defaults->integerForKey("Count"), -5);
    EXPECT_EQ(textOf(defaults->objectForKey("_private")), "p");
    // In turn: the program's own name, a word without a dash, a name starting with a digit, a lone
    // dash with an empty name, and a last name with no value after it.
    for (const char* absent : {"NotTheProgram", "input.txt", "9", "", "Dangling"})
        EXPECT_EQ(defaults->objectForKey(absent), nullptr) << absent;
}

TEST(BXUserDefaultsTest, TypedReadersConvertText) {
    TemporaryDirectory temporary;
    writeFile(temporary / "defaults.plist",
              "{ MWProjectSourceSearchPath = (\"/src/a\", \"/src/b\"); Connection = { databaseName = x; }; }");
    auto environment = environmentOf({
        {"Yes", "YES"}, {"True", "true"}, {"One", "1"}, {"No", "NO"}, {"False", "false"}, {"Zero", "0"},
        {"Words", "maybe"}, {"List", " (a, \"b c\")"}, {"Map", "{ k = v; }"}, {"Broken", "(a, "},
        {"Number", "42 apples"},
    });
    // Installed before the defaults are made, so lines logged during construction are caught too.
    CapturedLog log;
    auto defaults = make<BXUserDefaults>(nullptr, environment, BXStr(temporary / "defaults.plist"));

    for (const char* name : {"Yes", "True", "One"}) EXPECT_TRUE(defaults->boolForKey(name)) << name;
    // Text that is no known truth word, such as "maybe", reads as false, and so does a missing
    // key.
    for (const char* name : {"No", "False", "Zero", "Words", "Absent"}) EXPECT_FALSE(defaults->boolForKey(name)) << name;
    // The leading number is taken and the rest of the text is ignored.
    EXPECT_EQ(defaults->integerForKey("Number"), 42);
    EXPECT_EQ(defaults->integerForKey("Absent"), 0);

    // Environment values are text, so the list is parsed on reading; the leading space is accepted
    // and the quotes keep "b c" as one element.
    EXPECT_EQ(textOf(defaults->arrayForKey("List")), textOf(BXArray::arrayWithStrings({"a", "b c"})));
    EXPECT_EQ(defaults->arrayForKey("MWProjectSourceSearchPath")->count(), 2u);
    EXPECT_EQ(defaults->dictionaryForKey("Map")->stringForKey("k")->utf8(), "v");
    EXPECT_EQ(defaults->dictionaryForKey("Connection")->stringForKey("databaseName")->utf8(), "x");
    // The text parses, but to a dictionary, so the array reader answers null.
    EXPECT_EQ(defaults->arrayForKey("Map"), nullptr);
    EXPECT_EQ(defaults->arrayForKey("Words"), nullptr);
    EXPECT_EQ(defaults->stringForKey("Connection"), nullptr);
    EXPECT_EQ(defaults->stringForKey("Words")->utf8(), "maybe");

    // Values of the wrong kind were read above without a log line; only text that fails to parse,
    // like the unclosed list below, is reported.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(defaults->arrayForKey("Broken"), nullptr);
    // ASSERT leaves the test here if nothing was logged, before lines[0] is touched.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("user default \"Broken\" is not a valid property list"), std::string::npos) << log.lines[0];
}

TEST(BXUserDefaultsTest, AnUnreadableDefaultsFileIsReportedAndLeftOut) {
    TemporaryDirectory temporary;
    // The value of A is missing on the second line, which is the line number expected in the log.
    writeFile(temporary / "defaults.plist", "{\n  A = ;\n}");
    CapturedLog log;
    auto defaults = make<BXUserDefaults>(nullptr, environmentOf({{"B", "environment"}}), BXStr(temporary / "defaults.plist"));
    EXPECT_EQ(defaults->objectForKey("A"), nullptr);
    EXPECT_EQ(textOf(defaults->objectForKey("B")), "environment");
    // Two lookups have run by now, yet the bad file is reported just once.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("defaults.plist:2:"), std::string::npos) << log.lines[0];  // the file and line

    // A file that does not exist simply adds no values.
    auto missing = make<BXUserDefaults>(nullptr, nullptr, BXStr(temporary / "none.plist"));
    EXPECT_EQ(missing->objectForKey("A"), nullptr);
}

TEST(BXUserDefaultsTest, DefaultsFileLocationFollowsTheEnvironment) {
    struct {
        // The braces in `rows` keep each list's backing array alive as long as `rows`; a copy of a
        // list would not extend that.
        std::initializer_list<std::pair<const char*, const char*>> environment;
        const char* path;
    } rows[] = {
        {{{"MW_DEFAULTS_FILE", "/etc/mw/defaults.plist"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/etc/mw/defaults.plist"},
        {{{"MW_DEFAULTS_FILE", ""}, {"XDG_CONFIG_HOME", "/x/"}, {"HOME", "/h"}}, "/x/mwaccess/defaults.plist"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/mwaccess/defaults.plist"},
    };
    // MW_DEFAULTS_FILE wins and is used as it stands, then XDG_CONFIG_HOME, then .config under
    // HOME. Empty variables count as unset, and the trailing slash of "/x/" is not doubled.
    for (const auto& row : rows)
        EXPECT_EQ(BXUserDefaults::defaultsFilePathForEnvironment(environmentOf(row.environment))->utf8(), row.path);
    EXPECT_EQ(BXUserDefaults::standardUserDefaults(), BXUserDefaults::standardUserDefaults());
}

}  // namespace
