// MWToolTest.cpp - the built mwtool run on the example model and on fixtures: exit status,
// standard output and the one line of standard error.
#include "access/MWAccess.h"
#include "plinth/BXPropertyList.h"
#include "plinth/BXPropertyListWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every test here goes through mwtool(), which starts the program as a child process and hands
// back an Outcome, so one run can affect the next only through files on disk. Tests that write do
// so in a Scratch folder, and those that need rows from the example model start from an
// ExampleDatabase, whose constructor itself runs two subcommands. Output is compared as text where
// its exact form matters, and parsed with plist() where single values matter. The expected texts
// depend on what the example model and the fixtures contain, so a change to either has to be
// carried over here.
const std::string example = std::string(MW_EXAMPLES_DIR) + "/Company.mwmodeld";
const std::string fixtures = std::string(MW_TEST_SOURCE_DIR) + "/tools/fixtures";

// A status of -1 means that no run has been recorded. Otherwise it is the exit code, 127 when the
// program could not be executed, or 128 plus a signal number.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so comparing with a missing file fails
// only if the other side has text.
std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs mwtool with the arguments, standard output and error going to files of a scratch folder.
Outcome mwtool(const std::vector<std::string>& args) {
    // The folder is named after the test process, so test programs running in parallel do not
    // share it. Calls within one process reuse the name one after another, so mwtool() must not be
    // called from two threads at once.
    fs::path scratch = fs::temp_directory_path() / ("mwtool-test-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    // With files instead of pipes the parent can wait first and read afterwards; a child with much
    // output never blocks on a full pipe. It also means that the program's standard error is not a
    // terminal, which the demo test relies on.
    const fs::path out = scratch / "out", err = scratch / "err";
    // execv wants pointers to non-const characters and a null pointer at the end. The pointers
    // refer to the strings in args, which live until the call returns.
    std::vector<char*> argv{const_cast<char*>(MWTOOL_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = ::fork();
    // The child only redirects its output and replaces itself. If execv returns, it has failed,
    // and _exit ends the child without flushing the output buffers copied from the parent, which
    // would print the test log twice.
    if (child == 0) {
        int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFile, STDOUT_FILENO);
        ::dup2(errFile, STDERR_FILENO);
        ::execv(MWTOOL_PROGRAM, argv.data());
        ::_exit(127);
    }
    Outcome run;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A crash cannot pass for one of the expected codes 0, 1 and 2: a program ended by SIGABRT,
    // signal 6, gives 134.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The files are complete only once waitpid has returned, and they have to be read before the
    // folder is removed.
    run.out = contents(out);
    run.err = contents(err);
    fs::remove_all(scratch);
    return run;
}

// A folder of its own for each test that writes, removed at the end.
struct Scratch {
    fs::path path;
    Scratch() {
        // mkdtemp replaces the six X in place, so the pattern has to be a modifiable string and
        // not a literal.
        std::string pattern = (fs::temp_directory_path() / "mwtool-scratch-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    // This also runs when a failed ASSERT leaves the test early, so the folder goes away either
    // way.
    ~Scratch() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Parsing the printed text lets a test look at single keys without depending on layout. The text
// has to hold one dictionary, so fetches that are read this way must match a single row.
Ref<BXDictionary> plist(const std::string& text) {
    return Ref<BXDictionary>(BXCast<BXDictionary>(BXPropertyListFromString(text).get()));
}

// Counts line ends, so a last line without one is left out: "a\nb" gives 1 and an empty text gives
// 0.
size_t lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// A database of the example model in a scratch folder: the model copied there and its schema created.
struct ExampleDatabase {
    // The folder must be declared before the model path, because members are initialised in the
    // order of their declaration and the path is built from it.
    Scratch scratch;
    std::string model = scratch / "Company.mwmodeld";
    // The shared example is only read; the copy is what later commands change. The checks are
    // EXPECT because the fatal ASSERT macros cannot be used in a constructor, so after a failure
    // here the test still carries on.
    ExampleDatabase() {
        EXPECT_EQ(mwtool({"convert", example, model}).status, 0);
        Outcome created = mwtool({"schema", model, "--create"});
        EXPECT_EQ(created.status, 0) << created.err;
    }
};

TEST(MWToolTest, UsageErrorsExitWithTwoAndOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The second case holds a line feed, a control character, a byte that is not valid UTF-8 and a
    // quote. They must come back escaped, or the message would break into two lines. The last case
    // gives the limit once as a separate argument and once after an equals sign, and both have to
    // count as the same option.
    const Case cases[] = {
        {{"frobnicate"}, "mwtool: unknown command \"frobnicate\" (see mwtool --help)\n"},
        {{"fr\nob\x01\xff\""}, "mwtool: unknown command \"fr\\nob\\x01\\xff\\\"\" (see mwtool --help)\n"},
        {{"sql", example}, "mwtool sql: missing arguments (see mwtool sql --help)\n"},
        {{"describe", example, "Employee", "Person"},
         "mwtool describe: unexpected argument \"Person\" (see mwtool describe --help)\n"},
        {{"fetch", example, "Employee", "--frob"}, "mwtool fetch: unknown option \"--frob\" (see mwtool fetch --help)\n"},
        {{"sql", example, "Employee", "--sort"}, "mwtool sql: option \"--sort\" needs a value (see mwtool sql --help)\n"},
        {{"sql", example, "Employee", "--lock=yes"}, "mwtool sql: option \"--lock\" takes no value (see mwtool sql --help)\n"},
        {{"fetch", example, "Employee", "--format", "xml"},
         "mwtool fetch: format \"xml\" is neither table nor plist (see mwtool fetch --help)\n"},
        {{"insert", example, "Department", "name"}, "mwtool insert: \"name\" is not KEY=VALUE (see mwtool insert --help)\n"},
        {{"fetch", example, "Employee", "--limit", "3", "--limit=4"},
         "mwtool fetch: option \"--limit\" given twice (see mwtool fetch --help)\n"},
    };
    for (const Case& c : cases) {
        Outcome run = mwtool(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err, c.message);
        // Standard output stays empty on an error, so a reader at the other end of a pipe gets no
        // message in place of data.
        EXPECT_EQ(run.out, "");
    }
    // Without a subcommand the usage text is expected somewhere on standard error, so it is
    // searched for and not compared whole.
    Outcome bare = mwtool({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("usage: mwtool COMMAND"), std::string::npos);
}

TEST(MWToolTest, EverySubcommandHasHelp) {
    Outcome list = mwtool({"--help"});
    ASSERT_EQ(list.status, 0);
    // The names are written out instead of being taken from the tool's table, so a subcommand that
    // vanishes from the table fails here. A new one is covered once it is added to this list.
    for (const char* name : {"describe", "convert", "schema", "sql", "fetch", "insert", "reverse", "demo"}) {
        // The line feed and two spaces tie the match to the start of an entry, so the same word
        // inside another command's summary does not count.
        EXPECT_NE(list.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
        Outcome help = mwtool({name, "--help"});
        EXPECT_EQ(help.status, 0) << name;
        // Searching backwards from position 0 can only match at 0, so this is a test for a prefix.
        // Other tests below use the same form.
        EXPECT_EQ(help.out.rfind(std::string("usage: mwtool ") + name + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

TEST(MWToolTest, UserErrorsExitWithOneAndOneLineNamingWhatIsAtFault) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // empty: any one line
    };
    // Each of these fixtures is damaged in its own way: a syntax error in an entity file, an
    // entity without a usable primary key, and a table of contents with the wrong type for its
    // entities.
    const std::string broken = fixtures + "/Broken.mwmodeld";
    const std::string noKey = fixtures + "/NoKey.mwmodeld";
    const std::string notArray = fixtures + "/EntitiesNotArray.mwmodeld";
    // Positions in qualifier messages count from one, and the end of the text is one past the last
    // character: "salary >" has 8 characters, so its end is position 9. The insert cases on the
    // example name the shared model and not a copy, so only input that is refused belongs in this
    // table.
    const Case cases[] = {
        {{"describe", broken},
         "mwtool describe: cannot read model " + broken + ": " + broken + "/Item.plist:5: expected ';' after a dictionary value\n"},
        {{"describe", "/no/such/Model.mwmodeld"},
         "mwtool describe: cannot read model /no/such/Model.mwmodeld: File not found /no/such/Model.mwmodeld\n"},
        {{"describe", example, "Manager"}, "mwtool describe: no entity \"Manager\" in model " + example + "\n"},
        {{"fetch", example, "Manager"}, "mwtool fetch: no entity \"Manager\" in model " + example + "\n"},
        {{"sql", example, "Employee", "salary > 5000 and (name = 'x'"},
         "mwtool sql: qualifier \"salary > 5000 and (name = 'x'\": expected \")\", found end of text at position 30 in "
         "qualifier \"salary > 5000 and (name = 'x'\"\n"},
        {{"fetch", example, "Employee", "salary >"},
         "mwtool fetch: qualifier \"salary >\": expected a value or a key, found end of text at position 9 in qualifier "
         "\"salary >\"\n"},
        {{"sql", example, "Employee", "wage > 5000"},
         "mwtool sql: qualifier \"wage > 5000\": entity Employee has no attribute \"wage\"\n"},
        {{"fetch", example, "Employee", "salary > 1 and not (department.title = 'x')"},
         "mwtool fetch: qualifier \"salary > 1 and not (department.title = 'x')\": entity Employee has no attribute "
         "\"department.title\"\n"},
        {{"sql", example, "Employee", "salary > bonus"},
         "mwtool sql: qualifier \"salary > bonus\": entity Employee has no attribute \"bonus\"\n"},
        {{"schema", noKey},
         "mwtool schema: entity Item of model " + noKey +
             " has no primary key: its \"primaryKeyAttributes\" name none of its attributes\n"},
        {{"describe", notArray},
         "mwtool describe: cannot read model " + notArray + ": the table of contents' \"entities\" is not an array\n"},
        {{"insert", fixtures + "/Documents.mwmodel", "Document", "content=0fa3"},
         "mwtool insert: value \"0fa3\" for Document.content: binary data is written as hex digits in angle brackets, "
         "such as <0fa3>\n"},
        {{"fetch", example, "Employee", "--limit", "0"}, "mwtool fetch: limit \"0\" is not a positive number\n"},
        {{"sql", example, "Employee", "--sort", "wage:desc"},
         "mwtool sql: sort \"wage:desc\": entity Employee has no attribute \"wage\"\n"},
        {{"sql", example, "Employee", "--sort", "salary:up"}, "mwtool sql: sort \"salary:up\": \"up\" is neither desc nor ci\n"},
        {{"insert", example, "Department", "title=Research"},
         "mwtool insert: entity Department has no attribute \"title\"\n"},
        {{"insert", example, "Department", "name=Research", "budget=lots"},
         "mwtool insert: value \"lots\" for Department.budget: Error encountered converting value of class BXString to "
         "type specified in attribute 'budget' of entity 'Department'\n"},
        {{"insert", example, "Employee", "hireDate=yesterday"}, ""},
        {{"insert", example, "Employee", "yearlySalary=1"},
         "mwtool insert: attribute \"yearlySalary\" of entity Employee is derived and cannot be written\n"},
        {{"describe", "--project", fixtures}, "mwtool describe: no readable project file TG.project in " + fixtures + "\n"},
    };
    for (const Case& c : cases) {
        Outcome run = mwtool(c.args);
        EXPECT_EQ(run.status, 1) << c.args.back();
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        // With an empty message only the status, the single line and the empty standard output are
        // checked.
        if (!c.message.empty()) {
            EXPECT_EQ(run.err, c.message);
        }
        EXPECT_EQ(run.out, "");
    }
}

TEST(MWToolTest, DescribePrintsWhatTheModelWritesToItsFiles) {
    // The model is also loaded in this process, and the expected output comes from its own
    // encoding methods. The test therefore follows changes to the example without new literals,
    // but it shows agreement between tool and library and not that the encoding itself is right.
    Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(example));
    // This local variable hides the function contents() for the rest of the test.
    Outcome contents = mwtool({"describe", example});
    ASSERT_EQ(contents.status, 0) << contents.err;
    auto tableOfContents = make<BXMutableDictionary>();
    model->encodeTableOfContentsIntoPropertyList(tableOfContents);
    EXPECT_EQ(contents.out, BXPropertyListText(tableOfContents) + "\n");
    for (const char* name : {"Employee", "Customer"}) {
        Outcome entity = mwtool({"describe", example, name});
        ASSERT_EQ(entity.status, 0) << entity.err;
        auto encoded = make<BXMutableDictionary>();
        model->entityNamed(name)->encodeIntoPropertyList(encoded);
        // Entities are compared as parsed values, so a difference in layout alone does not fail
        // here; the convert test compares the bytes.
        EXPECT_TRUE(plist(entity.out)->isEqual(encoded)) << entity.out;
    }
    // A stored procedure is found by the same argument as an entity.
    Outcome procedure = mwtool({"describe", example, "RaiseSalaries"});
    ASSERT_EQ(procedure.status, 0);
    EXPECT_EQ(plist(procedure.out)->stringForKey("externalName")->utf8(), "raise_salaries");

    Outcome project = mwtool({"describe", "--project", std::string(MW_TEST_SOURCE_DIR) + "/model/fixtures/Projects/Shop"});
    ASSERT_EQ(project.status, 0) << project.err;
    Ref<BXDictionary> described = plist(project.out);
    ASSERT_TRUE(described);
    EXPECT_EQ(described->dictionaryForKey("project")->stringForKey("PROJECTNAME")->utf8(), "Shop");
    std::vector<std::string> models;
    for (BXDictionary* summary : BXEach<BXDictionary>(described->arrayForKey("models")))
        models.push_back(summary->stringForKey("name")->utf8());
    // The vector comparison checks the order of the models as well as their names.
    EXPECT_EQ(models, (std::vector<std::string>{"Shop", "Stock", "Billing"}));
}

TEST(MWToolTest, ConvertWritesEitherFormThatReadsBackTheSame) {
    Scratch scratch;
    Outcome original = mwtool({"describe", example, "Employee"});
    // The suffix picks the form: .mwmodel gives a single file and .mwmodeld a folder with one file
    // for each entity or procedure, as the checks on the file system below confirm.
    for (const char* out : {"Copy.mwmodel", "Copy.mwmodeld"}) {
        Outcome converted = mwtool({"convert", example, scratch / out});
        ASSERT_EQ(converted.status, 0) << converted.err;
        EXPECT_EQ(converted.out, "wrote " + scratch / out + "\n");
        EXPECT_EQ(mwtool({"describe", scratch / out, "Employee"}).out, original.out) << out;
    }
    // What describe prints is, to the byte, what the model writes to its files.
    EXPECT_EQ(mwtool({"describe", scratch / "Copy.mwmodeld"}).out, contents(scratch / "Copy.mwmodeld/index.mwmodeld"));
    EXPECT_EQ(original.out, contents(scratch / "Copy.mwmodeld/Employee.plist"));
    EXPECT_TRUE(fs::is_regular_file(scratch / "Copy.mwmodel"));
    EXPECT_TRUE(fs::is_regular_file(scratch / "Copy.mwmodeld/RaiseSalaries.storedProcedure"));
    // No folder can be created under /proc, not even by root, so writing fails whichever user runs
    // the tests.
    Outcome refused = mwtool({"convert", example, "/proc/no/Copy.mwmodeld"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("mwtool convert: cannot write model /proc/no/Copy.mwmodeld: ", 0), 0u) << refused.err;
}

TEST(MWToolTest, SqlAndSchemaPrintTheAdaptorsStatements) {
    Outcome select = mwtool({"sql", example, "Employee", "department.name = 'Research' and salary > 5000", "--sort",
                         "lastName:ci", "--sort", "salary:desc"});
    ASSERT_EQ(select.status, 0) << select.err;
    // The qualifier has two conditions but there are three bindings, because the Employee entity
    // adds its own on kind. One join to DEPARTMENT serves both the selected department name and
    // the condition on it. The ci sort turns into upper(...) and is ascending, as no direction was
    // given.
    EXPECT_EQ(select.out,
              "SELECT  t0.DEPARTMENT_ID, t1.NAME, lower(t0.EMAIL), t0.FIRST_NAME, t0.HIRE_DATE, t0.ID, t0.KIND, "
              "t0.LAST_NAME, t0.MANAGER_ID, t0.SALARY, t0.SALARY * 12  FROM  PERSON t0 INNER JOIN DEPARTMENT t1 ON "
              "t0.DEPARTMENT_ID = t1.ID  WHERE  (t0.KIND = ?1 AND (t1.NAME = ?2 AND t0.SALARY > ?3))  ORDER BY  "
              "upper(t0.LAST_NAME) asc, t0.SALARY desc\n"
              "bindings:\n  ?1 kind = E\n  ?2 name = Research\n  ?3 salary = 5000\n");
    Outcome locked = mwtool({"sql", example, "Department", "--lock"});
    ASSERT_EQ(locked.status, 0) << locked.err;
    EXPECT_EQ(locked.out.rfind("SELECT  t0.BUDGET, t0.ID, t0.NAME  FROM  DEPARTMENT t0", 0), 0u) << locked.out;

    Outcome all = mwtool({"schema", example});
    ASSERT_EQ(all.status, 0) << all.err;
    // Employee and Customer have no table of their own here; their rows are kept in PERSON.
    for (const char* table : {"PERSON", "DEPARTMENT", "PROJECT", "ASSIGNMENT"}) {
        EXPECT_NE(all.out.find(std::string("DROP TABLE IF EXISTS ") + table + ";"), std::string::npos) << table;
        EXPECT_NE(all.out.find(std::string("CREATE TABLE ") + table + " ("), std::string::npos) << table;
    }
    Outcome one = mwtool({"schema", example, "Department"});
    ASSERT_EQ(one.status, 0);
    EXPECT_NE(one.out.find("CREATE TABLE DEPARTMENT ("), std::string::npos);
    // Naming an entity limits the output to its table, so no other table may appear.
    EXPECT_EQ(one.out.find("PERSON"), std::string::npos) << one.out;
    // Several entities may be named, and one unknown name makes the whole run fail even though the
    // other exists.
    Outcome unknown = mwtool({"schema", example, "Department", "Office"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "mwtool schema: no entity \"Office\" in model " + example + "\n");
}

TEST(MWToolTest, InsertedRowsAreFetchedAsTableAndPropertyLists) {
    ExampleDatabase database;
    Outcome research = mwtool({"insert", database.model, "Department", "name=Research", "budget=1000000.25"});
    ASSERT_EQ(research.status, 0) << research.err;
    // No id was given, so the key 1 was assigned, and the printed row includes it. The employee
    // below refers to this department by that number.
    EXPECT_EQ(research.out, "inserted Department {\n    budget = 1000000.25;\n    id = 1;\n    name = Research;\n}\n");
    // A key given by the user is kept, which the table below shows as 7.
    ASSERT_EQ(mwtool({"insert", database.model, "Department", "name=Sales", "id=7"}).status, 0);
    Outcome ada = mwtool({"insert", database.model, "Employee", "kind=E", "firstName=Ada", "lastName=Lovelace",
                      "email=Ada@Example.COM", "departmentID=1", "salary=9100.10",
                          "hireDate=2024-03-01 09:00:00 +0100"});
    ASSERT_EQ(ada.status, 0) << ada.err;
    Outcome missing = mwtool({"insert", database.model, "Employee", "kind=E", "firstName=Alan"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("mwtool insert: no value for Employee.lastName: ", 0), 0u) << missing.err;
    // The bytes ff and fe never occur in valid UTF-8. The table fetched below lists two
    // departments, so the refused row must not have been stored.
    Outcome garbled = mwtool({"insert", database.model, "Department", "name=Bad\xff\xfe"});
    EXPECT_EQ(garbled.status, 1);
    EXPECT_NE(garbled.err.find("the text for attribute \"name\" of entity \"Department\" is not valid UTF-8"), std::string::npos)
        << garbled.err;

    Outcome table = mwtool({"fetch", database.model, "Department", "--sort", "name:desc"});
    ASSERT_EQ(table.status, 0) << table.err;
    // Each column is as wide as its longest cell or its heading: "1000000.25" makes the first one
    // 10 wide. A missing budget prints as NULL.
    EXPECT_EQ(table.out,
              "budget      id  name\n"
              "----------  --  --------\n"
              "NULL        7   Sales\n"
              "1000000.25  1   Research\n");
    EXPECT_EQ(table.err, "");
    Outcome limited = mwtool({"fetch", database.model, "Department", "--sort", "name", "--limit", "1"});
    // Three lines are the heading, the rule beneath it and the one row that the limit allows.
    EXPECT_EQ(lines(limited.out), 3u) << limited.out;

    Outcome rows = mwtool({"fetch", database.model, "Employee", "departmentName = 'Research'", "--format", "plist"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    Ref<BXDictionary> row = plist(rows.out);
    ASSERT_TRUE(row) << rows.out;
    EXPECT_EQ(row->stringForKey("departmentName")->utf8(), "Research");
    EXPECT_EQ(row->stringForKey("email")->utf8(), "ada@example.com");
    // The derived attribute is the salary times 12: 9100.10 * 12 = 109201.20, with both decimals
    // kept.
    EXPECT_EQ(row->stringForKey("yearlySalary")->utf8(), "109201.20");
    EXPECT_EQ(row->stringForKey("hireDate")->utf8(), "2024-03-01 09:00:00 +0100");
    // A property list leaves a NULL column out, where the table prints the word NULL.
    EXPECT_FALSE(row->objectForKey("managerID")) << rows.out;

    // Quoted dates compared with a date attribute are read as dates, a whole day or to the second.
    for (const char* qualifier : {"hireDate > '2024-02-29'", "hireDate = '2024-03-01 08:00:00 +0000'"}) {
        // The second qualifier names the same instant in another zone: 08:00 at +0000 is 09:00 at
        // +0100. Dates must be compared as points in time and not as text for it to match.
        Outcome hired = mwtool({"fetch", database.model, "Employee", qualifier, "--format", "plist"});
        EXPECT_EQ(hired.status, 0) << hired.err;
        EXPECT_NE(hired.out.find("lastName = Lovelace;"), std::string::npos) << qualifier;
    }
    // The row is dated 1 March, so it is not on or after 2 March and the negated condition has to
    // find it.
    Outcome before = mwtool({"fetch", database.model, "Employee", "not (hireDate >= '2024-03-02')", "--format", "plist"});
    EXPECT_NE(before.out.find("lastName = Lovelace;"), std::string::npos) << before.err;

    Outcome bad = mwtool({"fetch", database.model, "Department", "--limit", "none"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "mwtool fetch: limit \"none\" is not a positive number\n");
}

// What fetch prints reads back: data as data, NULL apart from the text "NULL", and dates with the
// fraction of their second, which a qualifier then finds.
TEST(MWToolTest, FetchedDataNullsAndFractionsOfASecondReadBack) {
    Scratch scratch;
    const std::string model = scratch / "Documents.mwmodel";
    // The fixture is copied first so that creating the schema and inserting rows leave the
    // original alone.
    ASSERT_EQ(mwtool({"convert", fixtures + "/Documents.mwmodel", model}).status, 0);
    ASSERT_EQ(mwtool({"schema", model, "--create"}).status, 0);
    // One fraction is short and must not be padded with zeros; the other has zeros in front and
    // reaches down to microseconds.
    const char* signings[] = {"2024-03-01 09:00:00.25 +0100", "1999-12-31 23:59:59.000125 +0000"};
    // Here NULL is a title of four letters. The second document gets no title at all, and the two
    // must stay distinguishable when fetched. Its content is empty data, which is not the same as
    // having none.
    Outcome first = mwtool({"insert", model, "Document", "title=NULL", "content=<00ff 10>", std::string("signedAt=") + signings[0]});
    ASSERT_EQ(first.status, 0) << first.err;
    Outcome second = mwtool({"insert", model, "Document", "content=<>", std::string("signedAt=") + signings[1]});
    ASSERT_EQ(second.status, 0) << second.err;

    Outcome fetched = mwtool({"fetch", model, "Document", "--sort", "id", "--format", "plist"});
    ASSERT_EQ(fetched.status, 0) << fetched.err;
    EXPECT_EQ(fetched.out,
              "{\n    content = <00ff10>;\n    id = 1;\n    signedAt = \"2024-03-01 09:00:00.25 +0100\";\n    title = NULL;\n}\n"
              "{\n    content = <>;\n    id = 2;\n    signedAt = \"1999-12-31 23:59:59.000125 +0000\";\n}\n");
    for (const char* signing : signings) {
        Outcome found = mwtool({"fetch", model, "Document", std::string("signedAt = '") + signing + "'", "--format", "plist"});
        // The first and last brace being the same one means at most one row. Both searches also
        // agree when there is no brace at all, so the next check is needed to show that the row
        // was found.
        EXPECT_EQ(found.out.find('{'), found.out.rfind('{')) << signing << ": " << found.out << found.err;
        EXPECT_NE(found.out.find(std::string("signedAt = \"") + signing + "\";"), std::string::npos) << found.out;
    }
}

TEST(MWToolTest, ReverseReadsTheCatalogueAndDropRemovesTheTables) {
    ExampleDatabase database;
    const std::string reversed = database.scratch / "Reversed.mwmodeld";
    Outcome reverse = mwtool({"reverse", database.model, reversed});
    ASSERT_EQ(reverse.status, 0) << reverse.err;
    Outcome contents = mwtool({"describe", reversed});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::vector<std::string> tables;
    for (BXDictionary* summary : BXEach<BXDictionary>(plist(contents.out)->arrayForKey("entities")))
        tables.push_back(summary->stringForKey("name")->utf8());
    // Entities are made from tables, so Employee and Customer do not come back: their shared table
    // yields the single entity Person.
    EXPECT_EQ(tables, (std::vector<std::string>{"Assignment", "Department", "Person", "Project"}));
    // The reversed model, in another folder, still opens the database.
    const std::string elsewhere = database.scratch / "elsewhere/Reversed.mwmodeld";
    fs::create_directories(database.scratch / "elsewhere");
    ASSERT_EQ(mwtool({"reverse", database.model, elsewhere}).status, 0);
    Outcome fetched = mwtool({"fetch", elsewhere, "Department"});
    EXPECT_EQ(fetched.status, 0) << fetched.err;

    Outcome dropped = mwtool({"schema", database.model, "--drop"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    Outcome gone = mwtool({"fetch", database.model, "Department"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(lines(gone.err), 1u) << gone.err;
    // After the drop the database can still be opened, but the fetch must fail and the message has
    // to name the missing table.
    EXPECT_NE(gone.err.find("DEPARTMENT"), std::string::npos) << gone.err;
}

TEST(MWToolTest, DemoBuildsTheExampleDatabaseAndShowsRealRows) {
    Scratch scratch;
    Outcome demo = mwtool({"demo", scratch / "demo"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(demo.err, "");  // no progress when standard error is not a terminal
    // 6 departments, 12 projects, 240 employees with 2 assignments each and 60 customers: 6 + 12 +
    // 240 * 3 + 60 = 798.
    EXPECT_NE(demo.out.find("loaded 798 rows"), std::string::npos) << demo.out;
    EXPECT_NE(demo.out.find("qualifier: Employee where projects.title = 'Apollo'"), std::string::npos);
    EXPECT_NE(demo.out.find("INNER JOIN ASSIGNMENT t2 ON t0.ID = t2.EMPLOYEE_ID INNER JOIN PROJECT t3 ON t2.PROJECT_ID = t3.ID"), std::string::npos);
    // This comes from the fetch on the Sales department: 240 employees dealt in turn to 6
    // departments make 40 in each, and that showcase prints 5.
    EXPECT_NE(demo.out.find("(40 rows, 5 shown)"), std::string::npos) << demo.out;
    EXPECT_TRUE(fs::is_regular_file(scratch / "demo/Company.sqlite"));
    // The manager relationship is a left outer join: an employee without a manager is fetched
    // along it, with NULL for the manager's columns.
    Outcome heads = mwtool({"fetch", scratch / "demo/Company.mwmodeld", "Employee", "manager.lastName = nil"});
    EXPECT_EQ(heads.status, 0) << heads.err;
    EXPECT_NE(heads.out.find("Wirth"), std::string::npos) << heads.out;
    // Running it again in the same folder starts from a fresh database.
    Outcome again = mwtool({"demo", scratch / "demo"});
    EXPECT_EQ(again.status, 0) << again.err;
    // Everything after the first line has to be identical. Manager keys are among the printed
    // columns, so this also requires that the second run hands out the same keys.
    EXPECT_EQ(again.out.substr(again.out.find('\n')), demo.out.substr(demo.out.find('\n')));
}

}  // namespace
