// MWEntitySnapshotLayoutTest.cpp - fetch and save lists with hidden key attributes, key layouts, name lists, relationship paths.
//
// The Layout fixture: an employee reads its department's name and budget over one hop, its
// location's city and its manager's name over two hops whose keys change (the department's id,
// then its locationID or managerID), and its badge detail's color over two hops that pass the
// employee's own id along.
#include "MWModelFixtures.h"

#include "control/MWMutableKnownKeyDictionary.h"
#include "plinth/BXPropertyList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using internal::MWMutableKnownKeyDictionary;

// "a b c" for an array of strings, attributes or relationships.
std::string names(const BXArray* list) {
    // A null list reads "(none)" and an empty one reads "", so an expectation can tell the two
    // apart: in NameListsByKind the employee's to-many names are empty, while the location's
    // flattened attributes are null.
    if (!list) return "(none)";
    std::string out;
    for (const auto& element : *list) {
        if (!out.empty()) out += ' ';
        // The order of the casts matters. Attributes and relationships are recognized by a checked
        // cast first; whatever is left is taken for a string without a check, so a list holding
        // another kind of object must not be passed here.
        if (auto attribute = BXCast<MWAttribute>(element.get())) out += attribute->name()->utf8();
        else if (auto relationship = BXCast<MWRelationship>(element.get())) out += relationship->name()->utf8();
        else out += static_cast<BXString*>(element.get())->utf8();
    }
    return out;
}

// The array made here is a temporary that lives until the full expression ends. The other overload
// has by then copied the names into a std::string, so nothing borrowed is returned.
std::string names(const std::vector<Ref<BXObject>>& keys) { return names(make<BXArray>(BXArray::Storage(keys)).get()); }

// The definition of a hidden attribute of the lists built so far.
std::string hiddenDefinition(MWEntity* entity, std::string_view name) {
    // Looks the name up with anyAttributeNamed because attributeNamed does not find hidden
    // attributes. It asks for no list itself, so a test calls _attributesToFetch() or
    // _attributesToSave() first. A missing name gives a readable text, which fails a comparison
    // instead of dereferencing null.
    MWAttribute* attribute = entity->anyAttributeNamed(name);
    return attribute ? attribute->definition()->utf8() : "(no such attribute)";
}

class MWEntitySnapshotLayoutTest : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture object for each test, so the model is read again each time
    // and edits made by one test do not reach the next. This reference also keeps the model alive
    // while tests work with plain MWEntity pointers.
    Ref<MWModel> model = readFixture("Layout.mwmodeld");
    MWEntity* entity(std::string_view name) { return model->entityNamed(name); }
    MWEntity* employee() { return entity("Employee"); }
};

TEST_F(MWEntitySnapshotLayoutTest, FetchListReadsWhatEveryPathNeeds) {
    // In the expected fetch list the names stand in ascending character order, capitals first,
    // which puts the hidden NeededByMWF names ahead of the others whatever the order of the class
    // properties.
    MWEntity* e = employee();
    // departmentID serves toDepartment, departmentName and departmentBudget once; the badge
    // path passes id along; the city and manager paths need the department's locationID and
    // managerID, read through hidden attributes.
    EXPECT_EQ(names(e->_attributesToFetch()),
              "NeededByMWF0 NeededByMWF1 badgeColor city departmentBudget departmentID departmentName id managerName name "
              "salary yearlySalary");
    // The snapshot keys are the same twelve names in exactly the reverse order, so a position in
    // one list cannot be used as a position in the other.
    EXPECT_EQ(names(e->dbSnapshotKeys()),
              "yearlySalary salary name managerName id departmentName departmentID departmentBudget city badgeColor "
              "NeededByMWF1 NeededByMWF0");

    MWAttribute* hidden = e->anyAttributeNamed("NeededByMWF0");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->definition()->utf8(), "toDepartment.locationID");
    // A hidden attribute belongs to the entity that fetches it, although the column it reads is on
    // another one: the owner is Employee, the target is Department's locationID.
    EXPECT_EQ(hidden->entity(), e);
    EXPECT_EQ(hidden->targetAttribute(), entity("Department")->attributeNamed("locationID"));
    EXPECT_EQ(hidden->valueClassName()->utf8(), "BXNumber");
    // The two lookups differ here: anyAttributeNamed above found this attribute, attributeNamed
    // must not. Together with the class property check below, this keeps hidden names out of what
    // the entity shows as its own.
    EXPECT_FALSE(e->attributeNamed("NeededByMWF0"));
    EXPECT_FALSE(e->classPropertyNames()->containsObject(BXStr("NeededByMWF0")));
    // Hidden attributes never reach the model files.
    EXPECT_EQ(entityPlist(e)->description()->rangeOfString("NeededByMWF").found(), false);
    // Cached until the entity changes.
    EXPECT_EQ(e->_attributesToFetch(), e->_attributesToFetch());
}

TEST_F(MWEntitySnapshotLayoutTest, SaveListCarriesTheKeyOfEveryRowReached) {
    // The save list is the fetch list plus four more hidden attributes. NeededByMWF0 and
    // NeededByMWF1 keep the numbers and meaning they have for fetching, and the keys of the
    // reached rows continue from 2.
    MWEntity* e = employee();
    EXPECT_EQ(names(e->_attributesToSave()),
              "NeededByMWF0 NeededByMWF1 NeededByMWF2 NeededByMWF3 NeededByMWF4 NeededByMWF5 badgeColor city "
              "departmentBudget departmentID departmentName id managerName name salary yearlySalary");
    struct Case {
        const char* name;
        const char* definition;  // of the hidden attribute
        // The snapshot entry that already holds the same value. For NeededByMWF4, the location's
        // id equals the department's locationID by the join, and NeededByMWF0 reads that
        // locationID, so the value is found under NeededByMWF0.
        const char* snapshotKey;
    };
    const Case cases[] = {
        {"NeededByMWF2", "toDepartment.id", "departmentID"},  // the department's key is the foreign key
        {"NeededByMWF3", "badge.detail.id", "id"},            // passed along from the employee's own key
        {"NeededByMWF4", "toDepartment.toLocation.id", "NeededByMWF0"},
        {"NeededByMWF5", "toDepartment.manager.id", "NeededByMWF1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MWAttribute* hidden = e->anyAttributeNamed(c.name);
        ASSERT_TRUE(hidden);
        EXPECT_EQ(hidden->definition()->utf8(), c.definition);
        EXPECT_EQ(e->snapshotKeyForAttributeName(BXStr(c.name))->utf8(), c.snapshotKey);
    }
    // An attribute that needs no redirection answers its own name. The mapping counted below has
    // four entries, as many as the cases above.
    EXPECT_EQ(e->snapshotKeyForAttributeName(BXStr("name"))->utf8(), "name");
    EXPECT_EQ(e->_flattenedAttNameToSnapshotKeyMapping()->count(), 4u);
}

// A flattened attribute reaching a row of a compound key: one hidden attribute per key, made from
// the last key to the first, each mapped to the source key that the join sets it from.
TEST(MWEntitySnapshotLayoutKeysTest, HiddenAttributesForACompoundKeyAreMadeLastKeyFirst) {
    // Shift has a key of two attributes and Worker reaches it by a join on both. Only id and
    // shiftLabel are class properties, yet shiftDay and shiftSlot must turn up in the save list,
    // since the path to shift.label starts from them.
    Ref<MWModel> model = modelFromText(
        "{entities = ("
        "{name = Worker; primaryKeyAttributes = (id); classProperties = (id, shiftLabel);"
        " attributes = ({name = id; columnName = ID;}, {name = shiftDay; columnName = SHIFT_DAY;},"
        "  {name = shiftSlot; columnName = SHIFT_SLOT;}, {name = shiftLabel; definition = \"shift.label\";});"
        " relationships = ({name = shift; destination = Shift; joins = ("
        "  {sourceAttribute = shiftDay; destinationAttribute = day;}, {sourceAttribute = shiftSlot; destinationAttribute = slot;});});},"
        "{name = Shift; primaryKeyAttributes = (day, slot);"
        " attributes = ({name = day; columnName = DAY;}, {name = slot; columnName = SLOT;}, {name = label; columnName = LABEL;});}"
        ");}");
    MWEntity* worker = model->entityNamed("Worker");
    ASSERT_TRUE(worker);
    EXPECT_EQ(names(worker->_attributesToSave()), "NeededByMWF0 NeededByMWF1 id shiftDay shiftLabel shiftSlot");
    // The list above is in name order and says nothing about which key came first; the numbers do.
    // The joins name day and then slot, and slot gets 0 while day gets 1.
    EXPECT_EQ(hiddenDefinition(worker, "NeededByMWF0"), "shift.slot");
    EXPECT_EQ(hiddenDefinition(worker, "NeededByMWF1"), "shift.day");
    EXPECT_EQ(worker->snapshotKeyForAttributeName(BXStr("NeededByMWF0"))->utf8(), "shiftSlot");
    EXPECT_EQ(worker->snapshotKeyForAttributeName(BXStr("NeededByMWF1"))->utf8(), "shiftDay");
}

TEST_F(MWEntitySnapshotLayoutTest, OneHopFlattenedAttributeTakesTheFirstHiddenName) {
    MWEntity* e = employee();
    // Holding a reference keeps the old array alive across the edit. Without it the new array
    // could be allocated at the same address, and the pointer comparison below would fail by
    // chance.
    Ref<BXArray> before = e->_attributesToFetch();
    ASSERT_TRUE(e->setClassProperties(BXArray::arrayWithObjects(
        {e->attributeNamed("name"), e->attributeNamed("departmentName"), e->relationshipNamed("toDepartment")})));
    // The edit dropped every derived list, hidden attributes included.
    EXPECT_EQ(names(e->_attributesToFetch()), "departmentID departmentName id name");
    EXPECT_NE(e->_attributesToFetch(), before.get());
    // Fetching needed no hidden attribute, because a path of one hop starts from departmentID,
    // which the employee has itself. Saving adds the department's key, which now gets number 0;
    // under the unedited class properties the same definition had number 2.
    EXPECT_EQ(names(e->_attributesToSave()), "NeededByMWF0 departmentID departmentName id name");
    EXPECT_EQ(hiddenDefinition(e, "NeededByMWF0"), "toDepartment.id");
    EXPECT_EQ(e->snapshotKeyForAttributeName(BXStr("NeededByMWF0"))->utf8(), "departmentID");
}

TEST_F(MWEntitySnapshotLayoutTest, FlattenedAttributesOfKeysAlongAPathServeAsThoseKeys) {
    MWEntity* e = employee();
    // Adds the attribute to the entity before setting its definition, since a path such as
    // toDepartment.id is read starting from an entity. The returned reference lets the caller list
    // the attribute among the class properties.
    auto flattened = [e](const char* name, const char* definition) {
        Ref<MWAttribute> attribute = make<MWAttribute>();
        attribute->setName(BXStr(name));
        e->addAttribute(attribute);
        attribute->setDefinition(BXStr(definition));
        return attribute;
    };
    Ref<MWAttribute> departmentKey = flattened("departmentKey", "toDepartment.id");
    Ref<MWAttribute> locationKey = flattened("locationKey", "toDepartment.locationID");
    ASSERT_TRUE(e->setClassProperties(BXArray::arrayWithObjects(
        {e->attributeNamed("name"), departmentKey, locationKey, e->attributeNamed("city"), e->relationshipNamed("toDepartment")})));
    // The city's path starts from the department's locationID, which locationKey reads already;
    // the department's key is read by departmentKey. Only the location's key needs a hidden one.
    EXPECT_EQ(names(e->_attributesToFetch()), "city departmentID departmentKey id locationKey name");
    EXPECT_EQ(names(e->_attributesToSave()), "NeededByMWF0 city departmentID departmentKey id locationKey name");
    // With no hidden attribute in the fetch list, numbering for the save list starts at 0. The
    // location's id is two hops away and no listed attribute is defined as that path, so it cannot
    // be replaced the way the other two keys were.
    EXPECT_EQ(hiddenDefinition(e, "NeededByMWF0"), "toDepartment.toLocation.id");
}

TEST_F(MWEntitySnapshotLayoutTest, KeyMapsFollowHiddenAttributesThatAnEditRenames) {
    MWEntity* e = employee();
    MWAttribute* city = e->attributeNamed("city");
    // The key map is asked for here without first asking for the fetch list, and it still names
    // the hidden attribute that supplies the department's locationID.
    EXPECT_EQ(names(city->_sourceToDestinationKeyMap()->arrayForKey("sourceKeys")), "NeededByMWF0");
    // With the manager's name first, the manager's key column takes the first hidden name.
    ASSERT_TRUE(e->setClassProperties(
        BXArray::arrayWithObjects({e->attributeNamed("managerName"), city, e->relationshipNamed("toDepartment")})));
    // Called for its effect: the hidden attributes are rebuilt under the new order of class
    // properties before hiddenDefinition looks them up.
    e->_attributesToFetch();
    EXPECT_EQ(hiddenDefinition(e, "NeededByMWF0"), "toDepartment.managerID");
    EXPECT_EQ(hiddenDefinition(e, "NeededByMWF1"), "toDepartment.locationID");
    // This is the same attribute object as before the edit, but its source key moved from
    // NeededByMWF0 to NeededByMWF1. A key map kept from before would now point at the department's
    // managerID and join the city to the wrong row.
    EXPECT_EQ(names(city->_sourceToDestinationKeyMap()->arrayForKey("sourceKeys")), "NeededByMWF1");
    e->_attributesToSave();
    EXPECT_EQ(hiddenDefinition(e, "NeededByMWF3"), "toDepartment.toLocation.id");
    // The numbers of the saved keys do not run in step with those of the fetched ones. The
    // location's key is 3 and takes its value from 1, while the manager's is 4 and takes its value
    // from 0.
    EXPECT_EQ(e->snapshotKeyForAttributeName(BXStr("NeededByMWF3"))->utf8(), "NeededByMWF1");
    EXPECT_EQ(hiddenDefinition(e, "NeededByMWF4"), "toDepartment.manager.id");
    EXPECT_EQ(e->snapshotKeyForAttributeName(BXStr("NeededByMWF4"))->utf8(), "NeededByMWF0");
}

TEST_F(MWEntitySnapshotLayoutTest, FlattenedPathToEntityWithoutPrimaryKeyCannotBeSaved) {
    // The employee reaches Location through its city attribute, so saving needs that row's key.
    // Taking the key away makes the list impossible to build, and the message names Location,
    // where the key is absent, not Employee, which was asked.
    ASSERT_TRUE(entity("Location")->setPrimaryKeyAttributes(nullptr));
    EXPECT_EQ(raisedReason([&] { employee()->_attributesToSave(); }),
              "_attributesToSave: Entity named: Location has no primary key specified");
}

TEST_F(MWEntitySnapshotLayoutTest, KeyMapsOfRelationshipPaths) {
    struct Case {
        const char* entity;
        const char* path;
        // Source keys are names on the entity the path starts from, destination keys names on the
        // entity it ends at. For toDepartment.employees the department's id is equal to
        // departmentID on both sides, so it drops out and departmentID maps to departmentID.
        const char* sourceKeys;
        const char* destinationKeys;
    };
    const Case cases[] = {
        {"Employee", "toDepartment", "departmentID", "id"},
        {"Department", "employees", "id", "departmentID"},
        {"Employee", "badge.detail", "id", "id"},                       // identical keys all along
        {"Employee", "toDepartment.toLocation", "NeededByMWF0", "id"},  // through the hidden attribute
        {"Employee", "toDepartment.employees", "departmentID", "departmentID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The reference holds the map while the two key arrays are read out of it.
        Ref<BXDictionary> map = entity(c.entity)->_keyMapForRelationshipPath(BXStr(c.path));
        EXPECT_EQ(names(map->arrayForKey("sourceKeys")), c.sourceKeys);
        EXPECT_EQ(names(map->arrayForKey("destinationKeys")), c.destinationKeys);
    }
}

TEST_F(MWEntitySnapshotLayoutTest, KeyMapsThatCannotBeBuiltRaise) {
    MWEntity* e = employee();
    // Without the city nothing reads the department's locationID.
    ASSERT_TRUE(e->setClassProperties(BXArray::arrayWithObjects({e->attributeNamed("name")})));
    EXPECT_EQ(raisedReason([&] { e->_keyMapForRelationshipPath(BXStr("toDepartment.toLocation")); }),
              "_keyMapForRelationshipPath:: Entity 'Employee' is unable to build internal key map for relationship path: "
              "toDepartment.toLocation\n");
    // Mapping an attribute along a path follows the joins, and toDepartment is joined on
    // departmentID. The name takes part in no join there, so it has no counterpart at the far end.
    EXPECT_EQ(raisedReason([&] { e->_mapAttribute(e->attributeNamed("name"), BXStr("toDepartment")); }),
              "_mapAttribute:toDestinationAttributeInLastComponentOfRelationshipPath:: Entity 'Employee' is unable to map "
              "attribute 'name' along relationship path: toDepartment\n");
    // The employee's id can be followed over both hops, because each of them joins id to id; the
    // result is the attribute of the last entity, BadgeDetail.
    EXPECT_EQ(e->_mapAttribute(e->attributeNamed("id"), BXStr("badge.detail")), entity("BadgeDetail")->attributeNamed("id"));
}

TEST_F(MWEntitySnapshotLayoutTest, WalksRelationshipPaths) {
    MWEntity* e = employee();
    // The answer is the last relationship of the path, which belongs to Department and not to the
    // entity that was asked. An unknown component or a null path gives null without raising.
    EXPECT_EQ(e->relationshipForPath(BXStr("toDepartment.toLocation")), entity("Department")->relationshipNamed("toLocation"));
    EXPECT_FALSE(e->relationshipForPath(BXStr("toDepartment.nowhere")));
    EXPECT_FALSE(e->relationshipForPath(nullptr));
    EXPECT_EQ(e->attributeForPath(BXStr("toDepartment.toLocation.city")), entity("Location")->attributeNamed("city"));
    EXPECT_EQ(e->attributeForPath(BXStr("name")), e->attributeNamed("name"));
    EXPECT_FALSE(e->attributeForPath(BXStr("nowhere.city")));
    // One to-many hop is enough to make the path to-many: toDepartment leads to one row, employees
    // to several.
    EXPECT_TRUE(e->_relationshipPathIsToMany(BXStr("toDepartment.employees")));
    EXPECT_FALSE(e->_relationshipPathIsToMany(BXStr("toDepartment.toLocation")));
    EXPECT_TRUE(e->_relationshipPathHasIdenticalKeys(BXStr("badge.detail")));
    EXPECT_FALSE(e->_relationshipPathHasIdenticalKeys(BXStr("toDepartment.toLocation")));
    EXPECT_EQ(entity("Department")->_inverseRelationshipPathForPath(BXStr("employees"))->utf8(), "toDepartment");
    // The inverse hops come from the far end back.
    MWRelationship* back = entity("Department")->relationshipNamed("toLocation")->anyInverseRelationship();
    ASSERT_TRUE(back);
    EXPECT_EQ(e->_inverseRelationshipPathForPath(BXStr("toDepartment.toLocation"))->utf8(),
              back->name()->utf8() + ".employees");
}

TEST_F(MWEntitySnapshotLayoutTest, KnownKeyLayoutsShareOneInitializerPerEntity) {
    MWEntity* e = employee();
    EXPECT_EQ(names(e->_adaptorDictionaryInitializer()->keys()), names(e->_attributesToFetch()));
    EXPECT_EQ(names(e->_snapshotDictionaryInitializer()->keys()), names(e->dbSnapshotKeys()));
    EXPECT_EQ(names(e->_primaryKeyDictionaryInitializer()->keys()), "id");
    EXPECT_EQ(names(e->_propertyDictionaryInitializer()->keys()), names(e->classPropertyNames()));
    // Repeated calls must give the same object, not just an equal one, as dictionaries of one
    // entity share the layout by pointer.
    EXPECT_EQ(e->_snapshotDictionaryInitializer(), e->_snapshotDictionaryInitializer());

    Ref<BXMutableDictionary> made = e->_dictionaryForProperties();
    auto properties = BXCast<MWMutableKnownKeyDictionary>(made);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->initializer(), e->_propertyDictionaryInitializer());
    // The layout knows the keys from the start, but count() counts the values present, so a new
    // dictionary is empty.
    EXPECT_EQ(properties->count(), 0u);

    // An adaptor row becomes a snapshot of the same values under the snapshot layout.
    auto layout = e->_adaptorDictionaryInitializer();
    // Values go in by position and must match the layout's keys one for one. With twelve fetched
    // attributes they are 0 to 11, all different, so a value that landed under the wrong key would
    // show in the comparison below.
    std::vector<Ref<BXObject>> values;
    for (size_t i = 0; i < layout->count(); ++i) values.emplace_back(BXNumber::numberWithInt(static_cast<int>(i)));
    Ref<MWMutableKnownKeyDictionary> row = MWMutableKnownKeyDictionary::newWithInitializer(layout, values);
    // The two layouts list the keys in opposite orders, so values have to be moved through the
    // mapping: NeededByMWF0 holds 0 at the first position of the row and at the last of the
    // snapshot. Equality is therefore by key, not by position.
    Ref<MWMutableKnownKeyDictionary> snapshot =
        MWMutableKnownKeyDictionary::newDictionaryFromDictionary(row, e->_snapshotToAdaptorRowSubsetMapping());
    EXPECT_EQ(snapshot->initializer(), e->_snapshotDictionaryInitializer());
    EXPECT_TRUE(snapshot->isEqual(row));

    // The old initializer is held by a reference, so a new one cannot reuse its address and the
    // comparison after the edit is reliable.
    Ref<internal::MWKnownKeyDictionaryInitializer> before = e->_primaryKeyDictionaryInitializer();
    e->_setIsEdited();
    EXPECT_NE(e->_primaryKeyDictionaryInitializer(), before.get());
}

TEST(MWEntityPublishedAnswersTest, AnswersStayValidWhenABuildFlushesTheEntity) {
    // Answers once built are borrowed, not counted. Building the relationships later reads a
    // flattened relationship's definition, which flushes the entity while another thread may
    // still read what it answered before: what it drops then lives until the next edit.
    Ref<BXObject> plist = BXPropertyListFromString(
        "{name = A; attributes = ({name = id; columnName = ID; }); primaryKeyAttributes = (id); relationships = ("
        "{name = me; destination = A; joins = ({sourceAttribute = id; destinationAttribute = id; }); }, "
        "{name = far; definition = \"me.me\"; }); }");
    Ref<MWModel> model = make<MWModel>();
    Ref<MWEntity> entity = make<MWEntity>();
    entity->initWithPropertyList(BXCast<BXDictionary>(plist), model);
    model->addEntity(entity);
    // A plain pointer on purpose of the check: a Ref would keep the array alive by itself, and the
    // read after the flush would succeed even if the entity had released it.
    BXArray* keys = entity->primaryKeyAttributeNames();
    // Building the relationships resolves the path me.me of the relationship far, and that is what
    // flushes the entity. The array behind keys must survive this call, and since it does, the
    // array built afterwards has a different address.
    ASSERT_TRUE(entity->relationships());
    EXPECT_EQ(names(keys), "id");
    EXPECT_NE(entity->primaryKeyAttributeNames(), keys);  // flushed: built again on request
    EXPECT_EQ(names(entity->primaryKeyAttributeNames()), "id");
}

TEST_F(MWEntitySnapshotLayoutTest, NameListsByKind) {
    MWEntity* e = employee();
    MWEntity* department = entity("Department");
    MWEntity* location = entity("Location");
    struct Case {
        const char* what;
        // Computed while the table is being filled, from top to bottom, so all the calls have run
        // on the same unedited model before the first comparison.
        std::string actual;
        const char* expected;
    };
    // The writable keys are the snapshot keys without yearlySalary, which is derived. Flattened
    // and hidden attributes stay among them. The property names, in contrast, leave out the hidden
    // ones and put the relationships after the attributes.
    const Case cases[] = {
        {"attributes", names(e->classPropertyAttributeNames()),
         "managerName badgeColor city departmentBudget departmentName yearlySalary salary name"},
        {"_classPropertyAttributeNames", names(e->_classPropertyAttributeNames()),
         "managerName badgeColor city departmentBudget departmentName yearlySalary salary name"},
        {"to-one", names(e->classPropertyToOneRelationshipNames()), "badge toDepartment"},
        {"to-many", names(e->classPropertyToManyRelationshipNames()), ""},
        {"department to-many", names(department->classPropertyToManyRelationshipNames()), "employees"},
        {"flattened", names(e->flattenedAttributes()),
         "managerName departmentName departmentBudget city badgeColor NeededByMWF1 NeededByMWF0"},
        {"writable", names(e->writableDBSnapshotKeys()),
         "salary name managerName id departmentName departmentID departmentBudget city badgeColor NeededByMWF1 "
         "NeededByMWF0"},
        {"root locking", names(e->rootAttributesUsedForLocking()), "departmentID name id"},
        {"property names", names(e->_propertyNames()),
         "badgeColor city departmentBudget departmentID departmentName id managerName name salary yearlySalary badge "
         "toDepartment"},
        {"no flattened", names(location->flattenedAttributes()), "(none)"},
        {"no relationships", names(location->relationshipsPlist()), "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

    Ref<BXArray> plists = e->relationshipsPlist();
    ASSERT_TRUE(plists);
    EXPECT_EQ(static_cast<BXDictionary*>(plists->objectAtIndex(1))->stringForKey("name")->utf8(), "toDepartment");
    EXPECT_TRUE(e->_hasReadOnlyAttributes());  // yearlySalary is derived
    EXPECT_FALSE(location->_hasReadOnlyAttributes());
    // Done last, because it changes the entity: a read-only entity answers null for its writable
    // keys, not an empty list.
    location->setReadOnly(true);
    EXPECT_FALSE(location->writableDBSnapshotKeys());
}

// Substitutes the badge for the department on rows that carry "useBadge".
class SubstitutingDelegate : public BXObject {
    BX_CLASS(SubstitutingDelegate, BXObject)
    Ref<BXObject> substitute(MWEntity* entity, BXDictionary* row, MWRelationship* relationship) {
        // The row may be null, as in the calls that pass nullptr. Only the presence of "useBadge"
        // counts, not its value, and a relationship other than toDepartment is returned unchanged.
        if (row && row->objectForKey("useBadge") && relationship->name()->isEqualToString("toDepartment"))
            return entity->relationshipNamed("badge");
        return relationship;
    }
};
BX_DEFINE_CLASS(SubstitutingDelegate, BXObject)

TEST_F(MWEntitySnapshotLayoutTest, RelationshipsToFaultFollowTheGroupDelegate) {
    MWEntity* e = employee();
    Ref<BXArray> first = e->_relationshipsToFaultForRow(nullptr);
    EXPECT_EQ(names(first), "toDepartment badge");
    // Without a delegate the same array is handed out again, so callers must not rely on getting a
    // copy of their own.
    EXPECT_EQ(e->_relationshipsToFaultForRow(nullptr).get(), first.get());

    // The method is registered on the class under its selector name, which is how a delegate that
    // is a plain object can be asked for it. The name must match exactly, colons included.
    SubstitutingDelegate::staticClass()->addMethod("entity:relationshipForRow:relationship:",
                                                   BXMethod(&SubstitutingDelegate::substitute));
    auto delegate = make<SubstitutingDelegate>();
    auto group = make<MWModelGroup>();
    group->addModel(model);
    group->setDelegate(delegate);
    Ref<BXDictionary> row = BXDictionary::dictionaryWithPairs({{BXStr("useBadge"), BXStr("Y")}});
    // The delegate is asked about each relationship separately, and its answers are not merged:
    // toDepartment becomes badge, badge stays, and the list names badge twice.
    EXPECT_EQ(names(e->_relationshipsToFaultForRow(row)), "badge badge");
    EXPECT_EQ(names(e->_relationshipsToFaultForRow(nullptr)), "toDepartment badge");
    // The delegate is taken off while it and the group still exist; the model belongs to the
    // fixture and outlives both locals.
    group->setDelegate(nullptr);
}

TEST_F(MWEntitySnapshotLayoutTest, PropagationChainWithoutCyclePasses) {
    // Both lists are passed in and used by the check itself: entities starts with the entity to
    // search from, relationships starts empty. When no cycle is found they come back as they went
    // in, with one and zero elements.
    auto entities = make<BXMutableArray>();
    entities->addObject(employee());
    auto relationships = make<BXMutableArray>();
    MWEntity::_assertNoPropagateKeyCycleWithEntities(entities, relationships);
    EXPECT_EQ(entities->count(), 1u);
    EXPECT_EQ(relationships->count(), 0u);
}

TEST(MWEntityPropagationCycleTest, CycleOfPrimaryKeyPropagationIsReported) {
    Ref<MWModel> model = readFixture("PropagationCycle.mwmodel");
    auto entities = make<BXMutableArray>();
    entities->addObject(model->entityNamed("Order"));
    auto relationships = make<BXMutableArray>();
    try {
        MWEntity::_assertNoPropagateKeyCycleWithEntities(entities, relationships);
        // Reached only when nothing was raised. FAIL() records the failure and returns from the
        // test, so the catch block does not run for it.
        FAIL() << "no cycle reported";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInternalInconsistencyException));
        std::string reason = e.reason()->utf8();
        // The message contains the entity's address right after this head, which differs from run
        // to run. The test therefore compares the beginning and the end and leaves out what lies
        // between.
        std::string head = "_assertNoPropagateKeyCycleWithEntities:relationships:: MWEntity 0x";
        EXPECT_EQ(reason.substr(0, head.size()), head);
        // The chain is written from the starting entity and closes by naming it again: Order,
        // Invoice, Receipt, Order.
        std::string tail =
            " propagation cycle discovered in model group while attempting to save. Check your model group and break the "
            "following cycle:\n\tEntity: Order Relationship: invoice =>\n\tEntity: Invoice Relationship: receipt =>"
            "\n\tEntity: Receipt Relationship: order =>\n\tEntity: Order";
        // Must stop the test when it fails: the sizes are unsigned, so for a shorter reason the
        // subtraction below would wrap to a huge position and substr would throw
        // std::out_of_range.
        ASSERT_GE(reason.size(), tail.size());
        EXPECT_EQ(reason.substr(reason.size() - tail.size()), tail);
    }
}

}  // namespace
