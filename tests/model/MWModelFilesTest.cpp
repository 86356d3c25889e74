// MWModelFilesTest.cpp - reading and writing models in both file forms, lazy building, safe writes.
#include "MWModelFixtures.h"

#include "../plinth/CapturedLog.h"
#include "../plinth/FileSizeLimit.h"
#include "RenameFaults.h"

#include "control/MWObserverCenter.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXPropertyList.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <vector>

namespace {

// An entity whose encoding fails, to make a write fail part way.
class FailingEntity : public MWEntity {
    BX_CLASS(FailingEntity, MWEntity)
    void encodeIntoPropertyList(BXMutableDictionary*) override {
        BXException::raise(BXInvalidArgumentException, "encoding failed on purpose");
    }
};
BX_DEFINE_CLASS(FailingEntity, MWEntity)

void addFailingEntity(MWModel* model, std::string_view name) {
    // The property list holds nothing but a name, and that name also decides when a write reaches
    // the entity, so a test picks it to choose which files are written before the failure.
    Ref<FailingEntity> entity = make<FailingEntity>();
    entity->initWithPropertyList(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr(name)}}), model);
    model->addEntity(entity);
}

// The temporary stream is closed at the end of the statement, so the text is in the file when this
// returns and a test can read it at once. The stream creates or truncates the file but makes no
// directories, so tests create the model directory first.
void writeText(const std::string& path, std::string_view text) { std::ofstream(path) << text; }

// A null array gives an empty vector, so a list that is absent compares as one without names. The
// elements are cast without a check and must be BXString objects.
std::vector<std::string> strings(const BXArray* array) {
    std::vector<std::string> out;
    if (array)
        for (const auto& element : *array) out.push_back(static_cast<BXString*>(element.get())->utf8());
    return out;
}

// Encodes in memory, without touching any file, into a new dictionary for each call, so tables of
// contents taken at different moments can be compared.
Ref<BXDictionary> tableOfContents(MWModel* model) {
    auto plist = make<BXMutableDictionary>();
    model->encodeTableOfContentsIntoPropertyList(plist);
    return plist;
}

// A model opens by its directory, by the table of contents inside that directory, or as a single
// file. The first two cases must give the same name and entities:
// "Company.mwmodeld/index.mwmodeld" is still the model "Company", not "index".
TEST(MWModelFilesTest, ReadsEveryFileForm) {
    struct Case {
        std::string path;
        const char* name;
        std::vector<std::string> entities;
    };
    const Case cases[] = {
        {fixturePath("Company.mwmodeld"), "Company", {"Assignment", "Department", "Employee", "Location", "Project"}},
        {fixturePath("Company.mwmodeld/index.mwmodeld"), "Company", {"Assignment", "Department", "Employee", "Location", "Project"}},
        {fixturePath("Legacy.mwmodeld"), "Legacy", {"Account", "Orphan"}},  // "mwmodel.plist"
        {fixturePath("Sales.mwmodel"), "Sales", {"Customer", "Order"}},
        {fixturePath("People.mwmodeld"), "People", {"Person"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Ref<MWModel> model = readModel(c.path);
        EXPECT_EQ(model->name()->utf8(), c.name);
        EXPECT_EQ(model->adaptorName()->utf8(), "SQLite");
        EXPECT_EQ(strings(model->entityNames()), c.entities);
        // The names above come from the table of contents alone; looking each one up makes the
        // model build the entity, which for a directory model reads its entity file as well.
        for (const std::string& name : c.entities) EXPECT_TRUE(model->entityNamed(name)) << name;
    }
    Ref<MWModel> company = readFixture("Company.mwmodeld");
    EXPECT_EQ(strings(company->storedProcedureNames()), std::vector<std::string>{"NextEmployeeID"});
    EXPECT_EQ(company->connectionDictionary()->stringForKey("databasePath")->utf8(), "company.db");
    EXPECT_EQ(readFixture("Sales.mwmodel")->userInfo()->stringForKey("owner")->utf8(), "sales");
}

// Reading a model builds no entity. A lookup builds just the one asked for and posts
// MWEntityLoadedNotification with it as the object, while entities() builds those that remain.
TEST(MWModelFilesTest, BuildsEachEntityOnFirstUseAndAnnouncesIt) {
    std::vector<std::string> loaded;
    // The block holds `loaded` by reference and the center is shared by the whole process, so the
    // observer is removed at the end; a later notification would otherwise write to a vector that
    // is gone.
    Ref<BXObject> token = BXNotificationCenter::defaultCenter()->addObserverForName(
        MWEntityLoadedNotification, nullptr,
        [&](BXNotification* n) { loaded.push_back(static_cast<MWEntity*>(n->object())->name()->utf8()); });
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    EXPECT_EQ(model->_instantiatedEntities()->count(), 0u);
    // An unknown name answers null instead of raising, and the count below shows that the search
    // built nothing on the way.
    EXPECT_EQ(model->entityNamed("Nobody"), nullptr);
    EXPECT_EQ(model->_instantiatedEntities()->count(), 0u);

    MWEntity* employee = model->entityNamed("Employee");
    ASSERT_TRUE(employee);
    // The second lookup must answer the same object, since relationships and callers compare
    // entities by identity; it must not post a second notification either, as the list checked
    // below shows.
    EXPECT_EQ(model->entityNamed("Employee"), employee);
    EXPECT_EQ(employee->model(), model.get());
    EXPECT_EQ(model->_instantiatedEntities()->count(), 1u);
    EXPECT_EQ(loaded, std::vector<std::string>{"Employee"});
    model->entities();
    // Employee stands first because it was asked for alone. entities() then adds the other four in
    // name order and does not announce Employee again, which gives five notifications for five
    // entities.
    EXPECT_EQ(loaded, (std::vector<std::string>{"Employee", "Assignment", "Department", "Location", "Project"}));
    BXNotificationCenter::defaultCenter()->removeObserver(token);
}

// A missing entity file is tolerated, unlike one that is there but cannot be read: the entity is
// made from what the table of contents says about it, and the log tells of the loss.
TEST(MWModelFilesTest, EntityWithoutFileIsBuiltFromItsSummary) {
    // The capture has to exist before the lookup, because the line is logged when the entity is
    // built.
    CapturedLog log;
    Ref<MWModel> model = readFixture("Legacy.mwmodeld");
    MWEntity* orphan = model->entityNamed("Orphan");
    ASSERT_TRUE(orphan);
    // One line says why the entity has no attributes.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("entity \"Orphan\" has no file \"" + fixturePath("Legacy.mwmodeld/Orphan.plist") +
                                "\": it is built from its summary in the table of contents, without attributes or "
                                "relationships"),
              std::string::npos)
        << log.lines[0];
    EXPECT_EQ(orphan->className()->utf8(), "MWGenericRecord");
    // With no file to take them from, both lists are null and not empty arrays, so callers have to
    // allow for null.
    EXPECT_FALSE(orphan->attributes());
    EXPECT_FALSE(orphan->relationships());
    // Linked by the older "inheritance" dictionary of the table of contents.
    EXPECT_EQ(orphan->parentEntity(), model->entityNamed("Account"));
    // The link is kept at both ends: the orphan knows its parent, and the parent lists it as its
    // one sub-entity.
    EXPECT_EQ(model->entityNamed("Account")->subEntities()->count(), 1u);
}

// Each kind of failure has its own text: no path, nothing at the path, a directory without a table
// of contents, a file that parses to something other than a dictionary, and a dictionary whose
// "entities" has the wrong type.
TEST(MWModelFilesTest, ReadingReportsWhatIsMissing) {
    TemporaryDirectory temp;
    std::filesystem::create_directory(temp / "Empty.mwmodeld");
    writeText(temp / "List.mwmodel", "(not, a, dictionary)");
    // "entities" that is not an array would drop every entity the file names.
    std::filesystem::create_directory(temp / "Flat.mwmodeld");
    writeText(temp / "Flat.mwmodeld/index.mwmodeld", "{entities = Item; }");
    // The directory form above gives "entities" a string and the single-file form gives it a
    // dictionary. Neither is an array, and the two reasons differ only in whether they name the
    // table of contents or the model file.
    writeText(temp / "Flat.mwmodel", "{entities = {name = Item; }; }");
    struct Case {
        Ref<BXString> path;
        std::string reason;
    };
    const Case cases[] = {
        {nullptr, "empty path\n"},
        {BXStr(temp / "Nothing.mwmodeld"), "File not found " + (temp / "Nothing.mwmodeld") + "\n"},
        {BXStr(temp / "Empty.mwmodeld"),
         "Unable to read " + (temp / "Empty.mwmodeld/index.mwmodeld") + ": No such file or directory\n"},
        {BXStr(temp / "List.mwmodel"), "Unable to read " + (temp / "List.mwmodel") + ": not a dictionary\n"},
        {BXStr(temp / "Flat.mwmodeld"), "the table of contents' \"entities\" is not an array\n"},
        {BXStr(temp / "Flat.mwmodel"), "the model file's \"entities\" is not an array\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raisedReason([&] { MWModel::modelWithContentsOfFile(c.path); }), c.reason);

    // A broken table of contents is reported, not replaced by an older one beside it.
    std::filesystem::create_directory(temp / "Broken.mwmodeld");
    // The list is never closed, so parsing fails. The older file written next is valid and empty:
    // if reading fell back to it, readModel would succeed and the test would reach ADD_FAILURE.
    writeText(temp / "Broken.mwmodeld/index.mwmodeld", "{entities = (\n{name = A; };\n");
    writeText(temp / "Broken.mwmodeld/mwmodel.plist", "{entities = (); }");
    try {
        readModel(temp / "Broken.mwmodeld");
        ADD_FAILURE() << "a broken table of contents was read";
    } catch (const BXException& e) {
        // The exception is checked by its name, and its reason only for the file it mentions, so
        // the parser may word the rest as it likes.
        EXPECT_TRUE(e.hasName(BXParseErrorException));
        EXPECT_NE(e.reason()->utf8().find("index.mwmodeld"), std::string::npos) << e.reason()->utf8();
    }
}

// What is at the path of a model file instead of a readable dictionary.
enum class Unreadable { Directory, LinkLoop, Array, FIFO, DeviceLink, NoPermission };

// Replaces the file at `path` by something that cannot be read as a dictionary (root reads
// files of any mode, so NoPermission is only made for other users); answers the reason a read
// gives, or none when it was not made.
std::optional<std::string> makeUnreadable(const std::string& path, Unreadable kind) {
    // The path has to be free first, as making a directory, link or FIFO over an existing file
    // fails. Removing a path that holds nothing is no error.
    std::filesystem::remove(path);
    switch (kind) {
    case Unreadable::Directory:
        std::filesystem::create_directory(path);
        return "Is a directory";
    case Unreadable::LinkLoop:
        // A link to itself can be created, but following it never arrives at a file, so opening it
        // fails with ELOOP.
        std::filesystem::create_symlink(path, path);
        return "Too many levels of symbolic links";
    case Unreadable::Array:
        writeText(path, "(name, className)");
        return "not a dictionary";
    case Unreadable::FIFO:
        ::mkfifo(path.c_str(), 0644);
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
        // reader must look at the file type first or the test hangs.
        return "not a regular file";
    case Unreadable::DeviceLink:
        // The device never reaches an end of file, so reading it whole would not finish. It is
        // reached through a link, which means the type that counts is that of the link's target.
        std::filesystem::create_symlink("/dev/zero", path);
        return "not a regular file";
    case Unreadable::NoPermission:
        // By now the file has been removed and nothing has taken its place, so a caller that gets
        // none must skip the case and not go on with the directory.
        if (::geteuid() == 0) return std::nullopt;
        // The text is a valid dictionary, so the file mode alone is what makes the read fail.
        writeText(path, "{name = Location; }");
        std::filesystem::permissions(path, std::filesystem::perms::none);
        return "Permission denied";
    }
    return std::nullopt;
}

// Both tests below loop over this table, so a new kind of Unreadable needs an entry here as well
// as a case in makeUnreadable.
constexpr Unreadable unreadableKinds[] = {Unreadable::Directory, Unreadable::LinkLoop,   Unreadable::Array,
                                          Unreadable::FIFO,      Unreadable::DeviceLink, Unreadable::NoPermission};

// An entity file that is there but cannot be read is not taken as missing: building the entity
// raises (again on every request), and a write fails before it replaces anything.
TEST(MWModelFilesTest, AnEntityFileThatCannotBeReadRaisesAndIsNeverReplaced) {
    for (Unreadable kind : unreadableKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        TemporaryDirectory temp;
        std::string path = copyFixture(temp, "Company.mwmodeld");
        std::string file = path + "/Location.plist";
        std::optional<std::string> reason = makeUnreadable(file, kind);
        if (!reason) continue;
        // symlink_status looks at the link itself. Following it would fail on the loop, and would
        // report a character device for the link to /dev/zero.
        std::filesystem::file_type before = std::filesystem::symlink_status(file).type();
        // The model itself reads without trouble although one entity file is already bad, since
        // entity files are opened only when their entities are built.
        Ref<MWModel> model = readModel(path);
        std::string expected = "cannot read entity file \"" + file + "\": " + *reason;
        EXPECT_EQ(raisedReason([&] { model->entityNamed("Location"); }), expected);
        // The second request must give the same reason: a failed build may leave neither a
        // half-made entity nor a mark that the entity is absent.
        EXPECT_EQ(raisedReason([&] { model->entityNamed("Location"); }), expected);
        // This write has to build the entities not built yet, so it meets the same failure. It
        // raises before the model is moved, which is why the path keeps its file type and no "~"
        // appears.
        EXPECT_EQ(raisedReason([&] { model->write(); }), expected);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), before);
        EXPECT_FALSE(exists(path + "~"));
    }
}

// Only a table of contents that is not there makes way for the older "mwmodel.plist".
TEST(MWModelFilesTest, ATableOfContentsThatCannotBeReadIsReported) {
    for (Unreadable kind : unreadableKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        TemporaryDirectory temp;
        std::string path = copyFixture(temp, "Company.mwmodeld");
        // This older file is valid and lists no entities. Falling back to it would give an empty
        // model without any error, and a later write would then lose the five entities.
        writeText(path + "/mwmodel.plist", "{entities = (); }");
        std::optional<std::string> reason = makeUnreadable(path + "/index.mwmodeld", kind);
        if (!reason) continue;
        EXPECT_EQ(raisedReason([&] { readModel(path); }), "Unable to read " + path + "/index.mwmodeld: " + *reason + "\n");
    }
}

// Lookups by name would find one of two entities of one name, and a write would keep only one.
TEST(MWModelFilesTest, TwoEntitiesOfOneNameAreRefused) {
    TemporaryDirectory temp;
    // B stands between the two entities named A, so the check cannot rely on comparing neighbours
    // only.
    writeText(temp / "Twice.mwmodel",
              "{entities = ({name = A; className = First; }, {name = B; }, {name = A; className = Second; }); }");
    std::filesystem::create_directory(temp / "Twice.mwmodeld");
    writeText(temp / "Twice.mwmodeld/index.mwmodeld", "{entities = ({name = A; className = First; }, {name = A; }); }");
    EXPECT_EQ(raisedReason([&] { readModel(temp / "Twice.mwmodel"); }),
              "the model lists two entities named \"A\", of classes \"First\" and \"Second\"");
    // The second entry has no className here, and the reason reports it as "MWGenericRecord", the
    // class an entity gets when none is given.
    EXPECT_EQ(raisedReason([&] { readModel(temp / "Twice.mwmodeld"); }),
              "the model lists two entities named \"A\", of classes \"First\" and \"MWGenericRecord\"");

    // An entity file that names another entity would replace that one when written back.
    std::string path = copyFixture(temp, "Company.mwmodeld");
    // The file is valid by itself and names an entity that exists, so only comparing its name with
    // the entry that led to it reveals the mismatch.
    writeText(path + "/Location.plist", "{name = Project; className = MWGenericRecord; }");
    Ref<MWModel> model = readModel(path);
    std::string reason = "entity file \"" + path +
                         "/Location.plist\" names entity \"Project\", but the table of contents lists it as \"Location\"";
    EXPECT_EQ(raisedReason([&] { model->entityNamed("Location"); }), reason);
    EXPECT_EQ(raisedReason([&] { model->write(); }), reason);
    // The text written above has no attributes. Had the refused write put it into Project.plist,
    // this lookup would find an entity without any.
    EXPECT_TRUE(readModel(path)->entityNamed("Project")->attributes());
}

// Another reader of the same path rewrites the model before this one has built its entities:
// this one goes on reading the version whose table of contents it read, and raises once the
// files of that version are gone, instead of mixing versions or taking files as absent.
TEST(MWModelFilesTest, AModelReadsTheVersionItOpened) {
    TemporaryDirectory temp;
    std::string path = copyFixture(temp, "Company.mwmodeld");
    // Both models have read only the table of contents so far. The reader builds nothing until the
    // writer has replaced the files.
    Ref<MWModel> reader = readModel(path);
    Ref<MWModel> writer = readModel(path);
    for (const char* name : {"Location", "Project"}) writer->entityNamed(name)->setExternalName(BXStr("RENAMED"));
    // This write moves the version the reader opened to "~", where its files can still be found.
    // The reader therefore gets LOCATION, while a model read afresh from the path gets RENAMED.
    writer->write();
    ASSERT_TRUE(reader->entityNamed("Location"));
    EXPECT_EQ(reader->entityNamed("Location")->externalName()->utf8(), "LOCATION");
    EXPECT_EQ(readModel(path)->entityNamed("Location")->externalName()->utf8(), "RENAMED");

    // The next write removes the version the reader opened.
    writer->write();
    // The second write puts a newer version under "~". Project was not built in time, so its file
    // is out of the reader's reach; the reason names the path the model was opened from, not the
    // backup.
    EXPECT_EQ(raisedReason([&] { reader->entityNamed("Project"); }),
              "cannot read entity file \"" + path +
                  "/Project.plist\": the model was rewritten since it was read, and the version read no longer holds "
                  "this file; read the model again");
    EXPECT_EQ(readModel(path)->entityNamed("Project")->externalName()->utf8(), "RENAMED");
}

// The older key of the user dictionary is read in both forms, so writing keeps the dictionary.
TEST(MWModelFilesTest, AnOldUserDictionaryIsKeptWhenWrittenBack) {
    TemporaryDirectory temp;
    std::filesystem::create_directory(temp / "Old.mwmodeld");
    writeText(temp / "Old.mwmodeld/index.mwmodeld", "{userDictionary = {owner = sales; }; entities = (); }");
    writeText(temp / "Old.mwmodel", "{userDictionary = {owner = sales; }; entities = (); }");
    // The directory and the single file go through the same steps, because each form reads and
    // writes the user dictionary in its own file.
    for (const char* name : {"Old.mwmodeld", "Old.mwmodel"}) {
        SCOPED_TRACE(name);
        Ref<MWModel> model = readModel(temp / name);
        ASSERT_TRUE(model->userInfo());
        EXPECT_EQ(model->userInfo()->stringForKey("owner")->utf8(), "sales");
        model->write();
        Ref<MWModel> again = readModel(temp / name);
        ASSERT_TRUE(again->userInfo());
        EXPECT_EQ(again->userInfo()->stringForKey("owner")->utf8(), "sales");
    }
}

// An extension that is not one of a model is kept as part of the name, and the directory extension
// is added after it. A plain write() therefore makes the directory "Sales.plist.mwmodeld" and does
// not go back to the file that was read.
TEST(MWModelFilesTest, SingleFileOfAnotherExtensionGetsADirectoryPath) {
    TemporaryDirectory temp;
    std::filesystem::copy(fixturePath("Sales.mwmodel"), temp / "Sales.plist");
    Ref<MWModel> model = readModel(temp / "Sales.plist");
    EXPECT_EQ(model->name()->utf8(), "Sales.plist");
    EXPECT_EQ(model->path()->utf8(), temp / "Sales.plist.mwmodeld");
    model->write();
    EXPECT_TRUE(exists(temp / "Sales.plist.mwmodeld/index.mwmodeld"));
    EXPECT_TRUE(exists(temp / "Sales.plist.mwmodeld/Order.plist"));
}

// Person is built while the group does not yet hold the model of its child. Building Manager later
// has to find the existing Person and complete the link at both ends, not just set the child's
// parent.
TEST(MWModelFilesTest, AChildLinksToAParentBuiltBeforeItsModelJoined) {
    Ref<MWModelGroup> group = make<MWModelGroup>();
    group->addModel(readFixture("People.mwmodeld"));
    MWEntity* person = group->entityNamed("Person");
    group->addModel(readFixture("Staff.mwmodeld"));
    MWEntity* manager = group->entityNamed("Manager");
    EXPECT_EQ(manager->parentEntity(), person);
    ASSERT_TRUE(person->subEntities());
    EXPECT_EQ(person->subEntities()->firstObject(), manager);
}

TEST(MWModelFilesTest, InheritanceAndDestinationsReachAcrossTheModelsOfAGroup) {
    for (bool parentFirst : {false, true}) {
        SCOPED_TRACE(parentFirst ? "parent built first" : "child built first");
        Ref<MWModelGroup> group = make<MWModelGroup>();
        group->addModel(readFixture("People.mwmodeld"));
        group->addModel(readFixture("Staff.mwmodeld"));
        // With parentFirst false nothing asks for Person before Manager, so building Manager has
        // to work without a parent that is already there. Person is then fetched below for the
        // same checks.
        MWEntity* person = parentFirst ? group->entityNamed("Person") : nullptr;
        MWEntity* manager = group->entityNamed("Manager");
        if (!person) person = group->entityNamed("Person");
        ASSERT_TRUE(manager && person);
        EXPECT_EQ(manager->parentEntity(), person);
        ASSERT_TRUE(person->subEntities());
        // The link can be made from either side, so the count guards against Manager being listed
        // twice in one of the two orders.
        EXPECT_EQ(person->subEntities()->count(), 1u);
        EXPECT_EQ(person->subEntities()->firstObject(), manager);
        EXPECT_TRUE(manager->isSubEntityOf(person));
        EXPECT_EQ(manager->relationshipNamed("assistant")->destinationEntity(), person);
        Ref<BXArray> external = manager->model()->externalModelsReferenced();
        ASSERT_TRUE(external);
        EXPECT_EQ(external->firstObject(), person->model());
    }
}

// Encoding, writing, reading back and encoding again gives the same property lists.
TEST(MWModelFilesTest, WrittenModelsReadBackEqual) {
    struct Case {
        const char* fixture;
        const char* written;
    };
    const Case cases[] = {
        {"Company.mwmodeld", "Company.mwmodeld"},
        {"Legacy.mwmodeld", "Legacy.mwmodeld"},
        {"Sales.mwmodel", "Sales.mwmodel"},
        {"Sales.mwmodel", "SalesDirectory.mwmodeld"},
        {"People.mwmodeld", "People.mwmodeld"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        TemporaryDirectory temp;
        Ref<MWModel> original = readFixture(c.fixture);
        std::vector<Ref<BXDictionary>> before;
        Ref<BXArray> originalEntities = original->entities();
        // The lists are encoded before the write, so a change that writing makes to the model in
        // memory cannot slip into both sides of the comparison.
        for (const auto& entity : *originalEntities) before.push_back(entityPlist(static_cast<MWEntity*>(entity.get())));
        Ref<BXDictionary> contentsBefore = tableOfContents(original);
        original->writeToFile(BXStr(temp / c.written));

        Ref<MWModel> reread = readModel(temp / c.written);
        Ref<BXArray> entities = reread->entities();
        // The loop below indexes `entities` by the positions in `before`, so a different count has
        // to end the test here. It also relies on both models giving their entities in the same
        // order.
        ASSERT_EQ(entities->count(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            Ref<BXDictionary> after = entityPlist(static_cast<MWEntity*>(entities->objectAtIndex(i)));
            EXPECT_TRUE(after->isEqual(before[i])) << BXPropertyListText(before[i]) << "\nread back as\n"
                                                   << BXPropertyListText(after);
        }
        EXPECT_TRUE(tableOfContents(reread)->isEqual(contentsBefore));
        EXPECT_TRUE(BXEqualObjects(reread->userInfo(), original->userInfo()));
    }
}

TEST(MWModelFilesTest, StoredProceduresAreReadOnFirstUseAndWrittenBack) {
    TemporaryDirectory temp;
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    // The procedure is reached through the entity's operation, not by its own name, so this also
    // covers the link from an entity to a procedure kept in another file.
    MWStoredProcedure* procedure = model->entityNamed("Employee")->storedProcedureForOperation(MWNextPrimaryKeyProcedureOperation);
    ASSERT_TRUE(procedure);
    EXPECT_EQ(procedure->externalName()->utf8(), "next_employee_id");
    EXPECT_EQ(static_cast<MWAttribute*>(procedure->arguments()->firstObject())->storedProcedure(), procedure);
    model->writeToFile(BXStr(temp / "Copy.mwmodeld"));
    // The file is read as a bare property list, without a model, so the check sees what was
    // written and not what a model makes of it.
    Ref<BXDictionary> written = BXDictionaryWithContentsOfFile(temp / "Copy.mwmodeld/NextEmployeeID.storedProcedure");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->stringForKey("externalName")->utf8(), "next_employee_id");

    // The table of contents still lists the procedure after its file is gone. Unlike an entity, a
    // procedure has no summary to be built from, so this raises. A new model is read each time
    // because a built procedure would no longer need its file.
    std::filesystem::remove(temp / "Copy.mwmodeld/NextEmployeeID.storedProcedure");
    EXPECT_EQ(raisedReason([&] { readModel(temp / "Copy.mwmodeld")->storedProcedureNamed("NextEmployeeID"); }),
              "Corrupted model file. The table of contents includes a stored procedure \"NextEmployeeID\" that is not in "
              "the mwmodeld directory!");
    // One that is there but cannot be read says why.
    std::filesystem::create_directory(temp / "Copy.mwmodeld/NextEmployeeID.storedProcedure");
    EXPECT_EQ(raisedReason([&] { readModel(temp / "Copy.mwmodeld")->storedProcedureNamed("NextEmployeeID"); }),
              "cannot read stored procedure file \"" + (temp / "Copy.mwmodeld/NextEmployeeID.storedProcedure") +
                  "\": Is a directory");
}

TEST(MWModelFilesTest, RewritingKeepsThePreviousVersionUnderTilde) {
    TemporaryDirectory temp;
    std::string path = copyFixture(temp, "Company.mwmodeld");
    Ref<MWModel> model = readModel(path);
    model->setAdaptorName(BXStr("PostgreSQL"));
    model->write();
    EXPECT_EQ(readModel(path)->adaptorName()->utf8(), "PostgreSQL");
    EXPECT_EQ(readModel(path + "~")->adaptorName()->utf8(), "SQLite");

    // Each write moves the version on disk to "~", replacing the one there. After two writes the
    // path holds Third and "~" holds PostgreSQL, and the SQLite version is gone.
    model->setAdaptorName(BXStr("Third"));
    model->write();
    EXPECT_EQ(readModel(path)->adaptorName()->utf8(), "Third");
    EXPECT_EQ(readModel(path + "~")->adaptorName()->utf8(), "PostgreSQL");
    EXPECT_FALSE(exists(path + "#"));
    // Nothing but the model and its backup is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 2);

    // A relative path has the working directory as its parent, which is flushed too.
    std::filesystem::path workingDirectory = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    std::string reason = raisedReason([&] { model->writeToFile(BXStr("Relative.mwmodeld")); });
    // The working directory belongs to the whole process, so it is restored before any check.
    // raisedReason hands back the reason as text instead of letting the exception pass, so this
    // line is reached when the write fails too.
    std::filesystem::current_path(workingDirectory);
    EXPECT_EQ(reason, "(nothing raised)");
    EXPECT_TRUE(exists(temp / "Relative.mwmodeld/index.mwmodeld"));
}

// The encoding of the third entity fails after the table of contents and two entity files
// have been written.
TEST(MWModelFilesTest, FailedWriteLeavesTheModelAsItWasAndKeepsTheOutputUnderHash) {
    TemporaryDirectory temp;
    std::string path = copyFixture(temp, "Company.mwmodeld");
    Ref<MWModel> model = readModel(path);
    model->setAdaptorName(BXStr("PostgreSQL"));
    // The name sorts between Employee and Location, and entities are written in name order. That
    // is why Employee.plist is found under "#" below and Location.plist is not.
    addFailingEntity(model, "Failing");
    // The second attempt shows that the output left under "#" by the first does not get in the
    // way, and that a failed write changes nothing that a repeated one depends on.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(raisedReason([&] { model->write(); }), "encoding failed on purpose");
        Ref<MWModel> onDisk = readModel(path);
        EXPECT_EQ(onDisk->adaptorName()->utf8(), "SQLite");
        EXPECT_EQ(strings(onDisk->entityNames()), (std::vector<std::string>{"Assignment", "Department", "Employee", "Location", "Project"}));
        EXPECT_TRUE(onDisk->entityNamed("Location")->attributes());
        EXPECT_FALSE(exists(path + "~"));
        // What was written before the failure, and nothing after it.
        EXPECT_TRUE(exists(path + "#/index.mwmodeld"));
        EXPECT_TRUE(exists(path + "#/Employee.plist"));
        EXPECT_FALSE(exists(path + "#/Location.plist"));
        // Two entries, the model and its "#" output: the temporary directory of the write must not
        // stay behind, nor pile up with a second attempt.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 2);
    }
}

// A failed write says why, after the text that names what failed.
TEST(MWModelFilesTest, FailedWritesGiveTheSystemsReason) {
    TemporaryDirectory temp;
    writeText(temp / "file", "not a directory");
    Ref<MWModel> model = readFixture("Sales.mwmodel");
    // The parent is a regular file, so neither form can be created under it. The extension decides
    // which step fails: saving the one file for ".mwmodel", creating the directory for
    // ".mwmodeld".
    EXPECT_EQ(raisedReason([&] { model->writeToFile(BXStr(temp / "file/Sales.mwmodel")); }),
              "Unable to save file " + (temp / "file/Sales.mwmodel") + ": Not a directory\n");
    EXPECT_EQ(raisedReason([&] { model->writeToFile(BXStr(temp / "file/Sales.mwmodeld")); }),
              "write: Cannot create directory " + (temp / "file/Sales.mwmodeld") + ": Not a directory\n");

    std::string path = copyFixture(temp, "Company.mwmodeld");
    Ref<MWModel> company = readModel(path);
    std::string reason;
    {
        // The limit lasts only for this block and covers the write alone. The fixture is copied
        // before it and the model is read again after it.
        FileSizeLimit limit(16);
        reason = raisedReason([&] { company->write(); });
    }
    // The name of the temporary directory goes on after ".writing." with a part the test cannot
    // know, so the reason is compared by its beginning and its end.
    EXPECT_EQ(reason.rfind("Unable to save file " + path + ".writing.", 0), 0u) << reason;
    const std::string tail = "/index.mwmodeld: File too large\n";
    // The size is compared first because the subtraction is unsigned: for a reason shorter than
    // the tail it would wrap to a huge position.
    EXPECT_TRUE(reason.size() > tail.size() && reason.compare(reason.size() - tail.size(), tail.size(), tail) == 0) << reason;
    EXPECT_TRUE(readModel(path)->entityNamed("Employee")->attributes());
}

// A model whose write loses its new directory just before it takes the path's place, as when
// another process removes it: the step that puts the new model in place fails.
class ModelLosingItsNewDirectory : public MWModel {
    BX_CLASS(ModelLosingItsNewDirectory, MWModel)

public:
    static void registerOperations() {
        // The static initializer runs once per process, so repeated calls add the method once. It
        // goes to this subclass's own class object, so plain models keep writing undisturbed.
        static const bool registered = [] {
            staticClass()->addMethod("fileManager:willProcessPath:",
                                     BXFunction([](ModelLosingItsNewDirectory* self, BXFileManager*, BXString* path) {
                                         // The callback may be asked about other paths too. Only
                                         // the directory being written has ".writing." in its
                                         // name, and removing anything else would destroy the
                                         // model or the backup that the test checks.
                                         if (path->utf8().find(".writing.") == std::string::npos) return;
                                         std::filesystem::remove_all(path->utf8());
                                         self->lostPath = path->utf8();
                                     }));
            return true;
        }();
        (void)registered;
    }
    std::string lostPath;
};
BX_DEFINE_CLASS(ModelLosingItsNewDirectory, MWModel)

TEST(MWModelFilesTest, AWriteThatFailsToPutTheNewModelInPlaceLeavesTheOldOneAndItsBackup) {
    ModelLosingItsNewDirectory::registerOperations();
    TemporaryDirectory temp;
    std::string path = copyFixture(temp, "Company.mwmodeld");
    readModel(path)->write();  // "~" now holds the fixture as it was
    // readModel would make a plain MWModel, so this model is made and initialized by hand for the
    // callback to belong to it.
    Ref<ModelLosingItsNewDirectory> model = make<ModelLosingItsNewDirectory>();
    model->initWithContentsOfFile(BXStr(path));
    model->setAdaptorName(BXStr("PostgreSQL"));
    std::string reason = raisedReason([&] { model->write(); });
    // An empty path means the callback never removed anything, and the checks below would then say
    // nothing about the failing step.
    ASSERT_FALSE(model->lostPath.empty());
    EXPECT_EQ(reason, "No such file or directory " + model->lostPath + "\n");
    EXPECT_EQ(readModel(path)->adaptorName()->utf8(), "SQLite");
    EXPECT_TRUE(readModel(path)->entityNamed("Location")->attributes());
    // The earlier write left a backup. It may be replaced only once the new model is in place, so
    // it must still be here after the failure.
    EXPECT_EQ(readModel(path + "~")->adaptorName()->utf8(), "SQLite");
    // Only the model and "~" remain. There is no "#" this time, because the output that would have
    // been kept there was removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 2);
}

// On a file system that cannot swap two paths, the previous model is renamed aside and the new
// one renamed onto the path; when that second rename fails, the previous model goes back.
TEST(MWModelFilesTest, AWriteWithoutSwapWhoseSecondRenameFailsPutsThePreviousModelBack) {
    TemporaryDirectory temp;
    std::string path = copyFixture(temp, "Company.mwmodeld");
    Ref<MWModel> model = readModel(path);
    model->setAdaptorName(BXStr("PostgreSQL"));
    std::string reason;
    {
        // The faults are confined to this block, so the write meets them while the checks that
        // follow see the files as they are.
        RenameFaults faults(true, path);
        reason = raisedReason([&] { model->write(); });
    }
    EXPECT_NE(reason.find("Input/output error"), std::string::npos) << reason;
    EXPECT_EQ(readModel(path)->adaptorName()->utf8(), "SQLite");
    EXPECT_TRUE(readModel(path)->entityNamed("Location")->attributes());
    // The model that was set aside went back to the path itself and did not become a backup, so
    // "~" must not exist after a failed write.
    EXPECT_FALSE(exists(path + "~"));
    // Beside the model, only the output that could not take its place.
    EXPECT_TRUE(exists(path + "#/index.mwmodeld"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 2);
}

// With no previous version to fall back on, a failed write must leave the path empty, so that
// nobody opens a model with part of its entities. The unfinished output is found under "#"
// instead.
TEST(MWModelFilesTest, FailedFirstWriteLeavesNoModel) {
    TemporaryDirectory temp;
    Ref<MWModel> model = make<MWModel>();
    addFailingEntity(model, "Failing");
    EXPECT_EQ(raisedReason([&] { model->writeToFile(BXStr(temp / "New.mwmodeld")); }), "encoding failed on purpose");
    EXPECT_FALSE(exists(temp / "New.mwmodeld"));
    EXPECT_TRUE(exists(temp / "New.mwmodeld#/index.mwmodeld"));
}

// Entity and stored-procedure names become file names in the model directory.
TEST(MWModelFilesTest, NamesThatCannotNameFilesAreRefused) {
    struct Case {
        const char* entities;
        const char* procedures;
        const char* reason;  // none: reads
    };
    const Case cases[] = {
        {"{name = \"\"; }", "()", "invalid entity name \"\": names of model files cannot be empty"},
        {"{className = MWGenericRecord; }", "()", "invalid entity name \"\": names of model files cannot be empty"},
        {"{name = \".\"; }", "()", "invalid entity name \".\": names of model files cannot be \".\" or \"..\""},
        {"{name = \"..\"; }", "()", "invalid entity name \"..\": names of model files cannot be \".\" or \"..\""},
        {"{name = \"../../etc/x\"; }", "()", "invalid entity name \"../../etc/x\": names of model files cannot contain \"/\""},
        {"{name = \"a\\000b\"; }", "()", "invalid entity name \"a\\0b\": names of model files cannot contain NUL"},
        {"{name = Fine; }", "(\"..\")", "invalid stored procedure name \"..\": names of model files cannot be \".\" or \"..\""},
        {"{name = Fine; }", "(\"x/y\")", "invalid stored procedure name \"x/y\": names of model files cannot contain \"/\""},
        {"{name = Fine; }", "(\"v1.2\")", nullptr},  // procedure names may hold dots
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entities);
        TemporaryDirectory temp;
        std::filesystem::create_directory(temp / "Unsafe.mwmodeld");
        // The case texts are pasted in as property-list source, so escapes are decoded by its
        // parser: "a\\000b" in C++ reaches the file as a\000b and becomes a name with a NUL in the
        // middle, which the reason shows as \0.
        writeText(temp / "Unsafe.mwmodeld/index.mwmodeld",
                  std::string("{entities = (") + c.entities + "); storedProcedures = " + c.procedures + "; }");
        std::string reason = raisedReason([&] { readModel(temp / "Unsafe.mwmodeld"); });
        // raisedReason answers "(nothing raised)" when the call completes, so a case without a
        // reason checks that reading succeeds.
        EXPECT_EQ(reason, c.reason ? c.reason : "(nothing raised)");
    }

    // A name that only reached the model in memory is refused before anything is written.
    TemporaryDirectory temp;
    Ref<MWModel> model = make<MWModel>();
    Ref<MWEntity> evil = make<MWEntity>();
    // Neither making the entity nor adding it to the model checks the name, so the write has to do
    // it before it creates a file.
    evil->initWithPropertyList(BXDictionary::dictionaryWithPairs({{BXStr("name"), BXStr("../evil")}}), model);
    model->addEntity(evil);
    EXPECT_EQ(raisedReason([&] { model->writeToFile(BXStr(temp / "Safe.mwmodeld")); }),
              "invalid entity name \"../evil\": names of model files cannot contain \"/\"");
    // Joined to the model directory, "../evil" would name a file one level up, next to
    // Safe.mwmodeld, which is why this path is checked.
    EXPECT_FALSE(exists(temp / "evil.plist"));
    EXPECT_FALSE(exists(temp / "Safe.mwmodeld"));
}

TEST(MWModelFilesTest, InheritanceLoopsAreRefused) {
    // A loop of "parent" keys would make every walk up to the root entity run forever.
    struct Case {
        const char* entities;
        const char* inheritance;
        const char* reason;
    };
    // The reason tells which link came last. For A under B and B under A, asking for A links it to
    // B first, so B under A is refused. In the third case B is already under A when A under B is
    // tried.
    const Case cases[] = {
        {"{name = A; parent = A; }", "{}", "entity \"A\" cannot be a sub-entity of \"A\", which inherits from it"},
        {"{name = A; parent = B; }, {name = B; parent = A; }", "{}",
         "entity \"B\" cannot be a sub-entity of \"A\", which inherits from it"},
        {"{name = A; }, {name = B; }", "{A = (B); B = (A); }",
         "entity \"A\" cannot be a sub-entity of \"B\", which inherits from it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entities);
        TemporaryDirectory temp;
        std::filesystem::create_directory(temp / "Loop.mwmodeld");
        writeText(temp / "Loop.mwmodeld/index.mwmodeld",
                  std::string("{entities = (") + c.entities + "); inheritance = " + c.inheritance + "; }");
        EXPECT_EQ(raisedReason([&] { readModel(temp / "Loop.mwmodeld")->entityNamed("A"); }), c.reason);
    }
}

TEST(MWModelFilesTest, AnEntityThatFailsToBuildStaysUnbuiltAndObserversComeBack) {
    TemporaryDirectory temp;
    std::filesystem::create_directory(temp / "Broken.mwmodeld");
    // The two entries fail at different moments: Broken before an entity exists, as its
    // entityClass is unknown, and Child after it was made, when it is linked to itself as parent.
    writeText(temp / "Broken.mwmodeld/index.mwmodeld",
              "{entities = ({name = Broken; className = MWGenericRecord; entityClass = NoSuchEntityClass; }, "
              "{name = Child; className = MWGenericRecord; parent = Child; }); }");
    Ref<MWModel> model = readModel(temp / "Broken.mwmodeld");
    unsigned before = MWObserverCenter::observerNotificationSuppressCount();
    const char* unknownClass = "NoSuchEntityClass: Unknown class.(_addEntityWithPropertyList:)\n";
    EXPECT_EQ(raisedReason([&] { model->entityNamed("Broken"); }), unknownClass);
    // Observer notifications are suppressed while an entity is built, and the count is shared by
    // all models. A failed build has to restore it, or observers would stay silent from then on.
    EXPECT_EQ(MWObserverCenter::observerNotificationSuppressCount(), before);

    // The entry is kept as read (also when the entity failed after it was made), so asking
    // again fails the same way and the model is not written without it.
    const char* loop = "entity \"Child\" cannot be a sub-entity of \"Child\", which inherits from it";
    EXPECT_EQ(raisedReason([&] { model->entityNamed("Child"); }), loop);
    EXPECT_EQ(raisedReason([&] { model->entityNamed("Broken"); }), unknownClass);
    EXPECT_EQ(raisedReason([&] { model->entityNamed("Child"); }), loop);
    EXPECT_EQ(strings(model->entityNames()), (std::vector<std::string>{"Broken", "Child"}));
    // The expected text is parsed and rendered again, so both sides have the same layout and only
    // the contents count. The keys entityClass and parent must survive, as they are what a later
    // write puts back.
    EXPECT_EQ(BXPropertyListText(tableOfContents(model)->objectForKey("entities")),
              BXPropertyListText(BXPropertyListFromString(
                  "({name = Broken; className = MWGenericRecord; entityClass = NoSuchEntityClass; }, "
                  "{name = Child; className = MWGenericRecord; parent = Child; })")));
}

}  // namespace
