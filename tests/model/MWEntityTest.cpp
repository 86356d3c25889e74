// MWEntityTest.cpp - entities: lists, editing, primary keys, identifiers, classes and objects.
#include "MWModelFixtures.h"

#include "control/MWKeyGlobalID.h"
#include "control/MWQualifier.h"
#include "plinth/BXPropertyList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Flattens a property list to plain names so a test can compare it with a vector literal.
// Attributes and relationships are tried with checked casts first; whatever is left is taken to be
// a BXString through an unchecked cast, so a list of names works too. A null list gives an empty
// vector, which means an EXPECT on names() cannot tell a missing list from an empty one.
std::vector<std::string> names(const BXArray* properties) {
    std::vector<std::string> out;
    if (properties)
        for (const auto& p : *properties) {
            if (auto a = BXCast<MWAttribute>(p.get())) out.push_back(a->name()->utf8());
            else if (auto r = BXCast<MWRelationship>(p.get())) out.push_back(r->name()->utf8());
            else out.push_back(static_cast<BXString*>(p.get())->utf8());
        }
    return out;
}

// Reads the text into a dictionary and initialises a new entity from it. The model is handed to
// the initialiser, but the entity is not added to it here: a test that needs the entity inside the
// model calls addEntity itself.
Ref<MWEntity> entityFromPlist(std::string_view text, MWModel* model = nullptr) {
    Ref<MWEntity> entity = make<MWEntity>();
    Ref<BXObject> plist = BXPropertyListFromString(text);
    entity->initWithPropertyList(BXCast<BXDictionary>(plist), model);
    return entity;
}

// The attribute carries a name and nothing else, and belongs to no entity until addAttribute takes
// it.
Ref<MWAttribute> attributeNamed(std::string_view name) {
    Ref<MWAttribute> attribute = make<MWAttribute>();
    attribute->setName(BXStr(name));
    return attribute;
}

// A model-group delegate that answers what the tests set.
class TestDelegate : public BXObject {
    // The pointer below is plain and does not keep the entity alive; the tests point it at an
    // entity of a PeopleGroup that outlives the delegate's use.
    BX_CLASS(TestDelegate, BXObject)
    MWEntity* subEntity = nullptr;
    // Can only raise the final flag. While this is false the flag keeps the value the caller gave
    // it.
    bool makeFinal = false;
    std::string className;
    std::string lookupFallback;

    // The operations are added to the class, not to an instance, so one registration serves the
    // delegates of all tests. Several tests call this in one process, and the static flag turns
    // the later calls into no-ops.
    static void registerOperations() {
        static bool done = false;
        if (done) return;
        done = true;
        // Without a subEntity the delegate answers the entity it was asked about, which leaves the
        // choice unchanged. The row is ignored, so a test decides the outcome through the fields
        // alone.
        staticClass()->addMethod("subEntityForEntity:primaryKey:isFinal:",
                                 BXFunction([](TestDelegate* self, MWEntity* entity, BXDictionary*, MWFlagReference* flag) {
                                     if (self->makeFinal) flag->setValue(true);
                                     return self->subEntity ? self->subEntity : entity;
                                 }));
        // An empty className is answered as null, meaning the delegate has no opinion. The lambda
        // names its return type because the two branches, nullptr and a string, have to meet in
        // one Ref.
        staticClass()->addMethod("entity:classForObjectWithGlobalID:",
                                 BXFunction([](TestDelegate* self, MWEntity*, MWGlobalID*) -> Ref<BXString> {
                                     return self->className.empty() ? nullptr : BXStr(self->className);
                                 }));
        // Unlike className, lookupFallback is passed on as it is: left empty, it is answered as an
        // empty string and not as null. The name that failed to be found is ignored.
        staticClass()->addMethod("entity:failedToLookupClassNamed:",
                                 BXFunction([](TestDelegate* self, MWEntity*, BXString*) -> Ref<BXString> {
                                     return BXStr(self->lookupFallback);
                                 }));
    }
};
BX_DEFINE_CLASS(TestDelegate, BXObject)

// Business classes of an inheritance tree: the C++ class of an object is fixed when it is made.
class TestPerson : public MWEnterpriseObject {
    BX_CLASS(TestPerson, MWEnterpriseObject)
    MWClassDescription* madeWith = nullptr;
    // Records the description before handing over to the base class, so a test can see which
    // entity's description an object was initialised with. The pointer is kept for comparison and
    // is not owned.
    MWEnterpriseObject* initWithEditingContext(MWEditingContext* context, MWClassDescription* description,
                                               MWGlobalID* globalID) override {
        madeWith = description;
        return MWEnterpriseObject::initWithEditingContext(context, description, globalID);
    }
};
BX_DEFINE_CLASS(TestPerson, MWEnterpriseObject)
class TestManager : public TestPerson {
    // Derives from TestPerson and so inherits madeWith. It also makes the two classes related,
    // which lets a test show that a superclass instance is still not accepted where a TestManager
    // is needed.
    BX_CLASS(TestManager, TestPerson)
    long budget = 0;
};
BX_DEFINE_CLASS(TestManager, TestPerson)

// Classes are registered before models name them, as a program's registration function does.
void registerTestClasses() {
    // Has to run before a test sets or looks up one of these class names. Repeated calls do no
    // harm, since the delegate's operations are guarded by their own flag.
    TestPerson::staticClass();
    TestManager::staticClass();
    TestDelegate::registerOperations();
}

// Loads an inheritance tree that spans two models: Person is the root in People, and Manager is
// its sub-entity in Staff. The entity pointers are plain and belong to the group, so they are
// valid as long as this struct, which holds the group, is alive.
struct PeopleGroup {
    Ref<MWModelGroup> group = make<MWModelGroup>();
    MWEntity* person;
    MWEntity* manager;
    PeopleGroup() {
        // Both models must be in the group before the entities are looked up, because Manager's
        // parent is found in the other model.
        group->addModel(readFixture("People.mwmodeld"));
        group->addModel(readFixture("Staff.mwmodeld"));
        manager = group->entityNamed("Manager");
        person = group->entityNamed("Person");
    }
};

// Takes key and value pairs as plain pointers. Temporaries such as number(7) live until the end of
// the full expression that calls row, so write the list inside the call; a list stored beforehand
// would hold dangling pointers.
Ref<BXDictionary> row(std::initializer_list<std::pair<BXObject*, BXObject*>> entries) {
    return BXDictionary::dictionaryWithPairs(entries);
}

Ref<BXNumber> number(int value) { return BXNumber::numberWithInt(value); }

// With nothing but a name in the property list, the list getters answer null and not an empty
// array, so callers must check before they iterate. A missing class name is different: it falls
// back to MWGenericRecord.
TEST(MWEntityTest, EmptyListsAreNone) {
    Ref<MWEntity> entity = entityFromPlist("{name = Empty; }");
    EXPECT_FALSE(entity->attributes());
    EXPECT_FALSE(entity->relationships());
    EXPECT_FALSE(entity->classProperties());
    EXPECT_FALSE(entity->primaryKeyAttributes());
    EXPECT_FALSE(entity->attributesUsedForLocking());
    EXPECT_FALSE(entity->subEntities());
    EXPECT_EQ(entity->attributeNamed("anything"), nullptr);
    EXPECT_EQ(entity->className()->utf8(), "MWGenericRecord");
}

// An isAbstractEntity entry decides whenever it is present. isFetchable is consulted in its
// absence, with the sense reversed: N means abstract. The fourth case shows the order, since
// isFetchable = N alone would give true but isAbstractEntity = N makes it false.
TEST(MWEntityTest, AbstractnessFollowsIsAbstractEntityThenIsFetchable) {
    struct Case {
        const char* plist;
        bool abstract;
    };
    const Case cases[] = {
        {"{name = E; }", false},
        {"{name = E; isFetchable = N; }", true},
        {"{name = E; isFetchable = Y; }", false},
        {"{name = E; isAbstractEntity = N; isFetchable = N; }", false},
        {"{name = E; isAbstractEntity = Y; }", true},
    };
    for (const auto& c : cases) EXPECT_EQ(entityFromPlist(c.plist)->isAbstractEntity(), c.abstract) << c.plist;
}

// Positions in the messages count from one. In "kind = = 1" the second equals sign has index 7 and
// is reported at position 8; "x ==" has four characters, so the end of the text is position 5.
TEST(MWEntityTest, QualifiersThatCannotBeReadNameWhereTheyAre) {
    struct Case {
        const char* entity;
        const char* reason;
    };
    const Case cases[] = {
        {"{name = A; restrictingQualifier = \"kind = = 1\"; }",
         "restricting qualifier of entity \"A\" cannot be read: expected a value or a key, found \"=\" at position 8 in "
         "qualifier \"kind = = 1\""},
        {"{name = A; attributes = ({name = id; }); relationships = ({name = me; destination = A; qualifier = \"x ==\"; "
         "joins = ({sourceAttribute = id; destinationAttribute = id; }); }); }",
         "qualifier of relationship \"me\" in entity \"A\" cannot be read: expected a value or a key, found end of text at "
         "position 5 in qualifier \"x ==\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entity);
        Ref<MWModel> model = make<MWModel>();
        // Reading, adding and resolving all happen inside the lambda, so the test fixes the
        // message but not the step at which it is raised.
        EXPECT_EQ(raisedReason([&] {
                      Ref<MWEntity> entity = entityFromPlist(c.entity, model);
                      model->addEntity(entity);
                      entity->relationships();
                  }),
                  c.reason);
    }
}

// A name that is not a string, such as the array (id), and an empty string count as no name at
// all. The messages tell attributes from relationships and give the entity, so the faulty entry
// can be found in a model.
TEST(MWEntityTest, PropertiesWithoutADistinctNameAreRefused) {
    // Lookups by name could never find such a property.
    struct Case {
        const char* entity;
        const char* reason;
    };
    const Case cases[] = {
        {"{name = A; attributes = ({columnName = ID; }); }", "an attribute of entity \"A\" has no name"},
        {"{name = A; attributes = ({name = (id); columnName = ID; }); }", "an attribute of entity \"A\" has no name"},
        {"{name = A; attributes = ({name = id; }); relationships = ({destination = A; }); }",
         "a relationship of entity \"A\" has no name"},
        {"{name = A; attributes = ({name = id; }); relationships = ({name = \"\"; destination = A; }); }",
         "a relationship of entity \"A\" has no name"},
        {"{name = A; attributes = ({name = id; columnName = ID; }, {name = id; columnName = ID2; }); }",
         "entity \"A\" has more than one attribute named \"id\""},
        {"{name = A; attributes = ({name = id; }); relationships = ({name = me; destination = A; }, {name = me; destination = A; "
         "}); }",
         "entity \"A\" has more than one relationship named \"me\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entity);
        Ref<MWModel> model = make<MWModel>();
        // Reading the entity and adding it to the model are outside raisedReason and must succeed
        // even with a bad property. The refusal comes when the lists are first asked for.
        Ref<MWEntity> entity = entityFromPlist(c.entity, model);
        model->addEntity(entity);
        // Attributes are resolved before relationships, so the relationship cases need a valid
        // attribute list to get as far as the second call.
        auto build = [&] {
            entity->attributes();
            entity->relationships();
        };
        EXPECT_EQ(raisedReason(build), c.reason);
        // The lists stay as read: asking again, or writing the entity, does not get a part of them.
        EXPECT_EQ(raisedReason(build), c.reason);
        // Writing the entity has to raise the same reason, because a property list written from a
        // partly resolved entity would silently lose properties.
        EXPECT_EQ(raisedReason([&] { entityPlist(entity); }), c.reason);
    }

    // A stored procedure refuses a nameless argument while it is being initialised, where an
    // entity waits until its lists are used. The message calls the argument an attribute.
    Ref<MWStoredProcedure> procedure = make<MWStoredProcedure>();
    EXPECT_EQ(raisedReason([&] {
                  procedure->initWithPropertyList(BXCast<BXDictionary>(BXPropertyListFromString("{name = P; arguments = ({}); }")),
                                                  nullptr);
              }),
              "an attribute of stored procedure \"P\" has no name");
}

TEST(MWEntityTest, ListsResolveTheirNamesOnFirstUse) {
    Ref<MWModel> model = readFixture("Legacy.mwmodeld");
    MWEntity* account = model->entityNamed("Account");
    // Attributes come back sorted by name, whereas the class properties below are not
    // alphabetical: "code" stands before "balance".
    EXPECT_EQ(names(account->attributes()), (std::vector<std::string>{"balance", "code", "id", "note", "upperCode"}));
    // "missingProperty" names nothing and is dropped.
    EXPECT_EQ(names(account->classProperties()), (std::vector<std::string>{"code", "balance", "note"}));
    EXPECT_EQ(names(account->primaryKeyAttributeNames()), std::vector<std::string>{"id"});
    EXPECT_EQ(account->maxNumberOfInstancesToBatchFetch(), 25u);
    EXPECT_EQ(account->restrictingQualifier()->description()->utf8(), "balance >= 0");
    EXPECT_EQ(account->userInfo()->stringForKey("origin")->utf8(), "legacy");
    // Resolving the list also ties the attribute to its owner, which addAttribute relies on
    // elsewhere to refuse an attribute of another entity.
    EXPECT_EQ(account->attributeNamed("id")->entity(), account);
}

TEST(MWEntityTest, AddingPropertiesKeepsListsSortedAndChecksNames) {
    Ref<MWEntity> entity = entityFromPlist("{name = E; }");
    entity->addAttribute(attributeNamed("zeta"));
    entity->addAttribute(attributeNamed("alpha"));
    EXPECT_EQ(names(entity->attributes()), (std::vector<std::string>{"alpha", "zeta"}));
    // A column attribute is a class property and takes part in locking.
    EXPECT_EQ(names(entity->classProperties()), (std::vector<std::string>{"zeta", "alpha"}));
    // Both lists keep the order in which the attributes were added, zeta before alpha, while
    // attributes() is sorted. Code that pairs these lists by index would go wrong.
    EXPECT_EQ(names(entity->attributesUsedForLocking()), (std::vector<std::string>{"zeta", "alpha"}));

    Ref<MWRelationship> relationship = make<MWRelationship>();
    relationship->setName(BXStr("alpha"));
    // Attributes and relationships share one set of names: the relationship is refused because an
    // attribute is called "alpha". The line feed at the end belongs to the reason and has to stay
    // in the expected text.
    EXPECT_EQ(raisedReason([&] { entity->addRelationship(relationship); }), "addRelationship:: duplicated relationship name: alpha\n");
    EXPECT_EQ(raisedReason([&] { entity->addAttribute(attributeNamed("zeta")); }), "addAttribute:: duplicated attribute name: zeta\n");
    EXPECT_EQ(raisedReason([&] { entity->addAttribute(nullptr); }), "addAttribute:: attribute is nil\n");
    Ref<MWEntity> other = entityFromPlist("{name = Other; }");
    // An attribute belongs to one entity at a time, so it cannot be added to a second one while
    // the first still holds it.
    EXPECT_EQ(raisedReason([&] { other->addAttribute(entity->attributeNamed("alpha")); }),
              "addAttribute:: attribute has a different entity\n");

    MWAttribute* alpha = entity->attributeNamed("alpha");
    // Removal takes the attribute out of the class properties as well; otherwise that list would
    // still refer to a property the entity no longer has.
    entity->removeAttribute(alpha);
    EXPECT_EQ(names(entity->attributes()), std::vector<std::string>{"zeta"});
    EXPECT_EQ(names(entity->classProperties()), std::vector<std::string>{"zeta"});
    // The root "zeta" is taken, so a number is appended, starting at 0.
    EXPECT_EQ(entity->_newPropertyNameWithRoot(BXStr("zeta"))->utf8(), "zeta0");
}

// These setters report a refusal by answering false and do not raise, so a caller that ignores the
// result misses it. A refused derived attribute differs from a flattened one, which is accepted
// for locking.
TEST(MWEntityTest, SettingListsRefusesInvalidElements) {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* employee = model->entityNamed("Employee");
    MWAttribute* derived = employee->attributeNamed("yearlySalary");
    MWAttribute* flattened = employee->attributeNamed("departmentName");
    MWAttribute* foreign = model->entityNamed("Department")->attributeNamed("name");
    MWAttribute* name = employee->attributeNamed("name");

    EXPECT_FALSE(employee->setPrimaryKeyAttributes(BXArray::arrayWithObjects({derived})));
    EXPECT_FALSE(employee->setPrimaryKeyAttributes(BXArray::arrayWithObjects({foreign})));
    // Two refused calls have left the key as it was: a bad list is turned down whole.
    EXPECT_EQ(names(employee->primaryKeyAttributes()), std::vector<std::string>{"id"});
    EXPECT_FALSE(employee->setAttributesUsedForLocking(BXArray::arrayWithObjects({derived})));
    EXPECT_TRUE(employee->setAttributesUsedForLocking(BXArray::arrayWithObjects({flattened, name})));
    EXPECT_FALSE(employee->setClassProperties(BXArray::arrayWithObjects({foreign})));

    MWAttribute* salary = employee->attributeNamed("salary");
    // Without this precondition the last check would prove nothing. Putting an attribute into the
    // primary key turns its allowsNull off as a side effect.
    ASSERT_TRUE(salary->allowsNull());
    EXPECT_TRUE(employee->setPrimaryKeyAttributes(BXArray::arrayWithObjects({salary})));
    EXPECT_FALSE(salary->allowsNull());
}

TEST(MWEntityTest, RenamingChecksTheNameAcrossTheGroup) {
    PeopleGroup people;
    MWEntity* manager = people.manager;
    manager->setName(BXStr("Manager"));  // its own name: nothing happens
    // Person lives in a different model than Manager, so this refusal shows that the check covers
    // the group and not just the entity's own model.
    EXPECT_EQ(raisedReason([&] { manager->setName(BXStr("Person")); }), "name \"Person\" is already in use by a different entity");
    EXPECT_EQ(raisedReason([&] { manager->setName(BXStr("$Boss")); }), "invalid name \"$Boss\": illegal initial character");
    manager->setName(BXStr("Boss"));
    MWModel* staff = people.group->modelNamed("Staff");
    // The lookups by name in the model and in the group must both follow the rename, and the old
    // name must stop answering.
    EXPECT_EQ(staff->entityNamed("Boss"), manager);
    EXPECT_EQ(staff->entityNamed("Manager"), nullptr);
    EXPECT_EQ(people.group->entityNamed("Boss"), manager);
}

TEST(MWEntityTest, PrimaryKeysAndKeyQualifiersFromRows) {
    Ref<MWModel> sales = readFixture("Sales.mwmodel");
    MWEntity* order = sales->entityNamed("Order");
    // The row holds three values but the key keeps two: customerID is not part of the primary key
    // and is left out.
    Ref<BXDictionary> key = order->primaryKeyForRow(row({{BXStr("year"), number(2024)}, {BXStr("number"), number(7)},
                                                         {BXStr("customerID"), number(1)}}));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->count(), 2u);
    EXPECT_TRUE(key->objectForKey("year")->isEqual(number(2024)));
    // A compound key is answered whole or not at all. A row with a year but no number gives none,
    // as does an empty row.
    EXPECT_FALSE(order->primaryKeyForRow(row({{BXStr("year"), number(2024)}})));
    EXPECT_FALSE(order->primaryKeyForRow(row({})));

    Ref<MWQualifier> qualifier = order->qualifierForPrimaryKey(row({{BXStr("year"), number(2024)}, {BXStr("number"), number(7)}}));
    EXPECT_EQ(qualifier->description()->utf8(), "year = 2024 and number = 7");
    // No row has a null key: such a key selects nothing, and says so by answering none.
    EXPECT_FALSE(order->qualifierForPrimaryKey(row({{BXStr("year"), number(2024)}, {BXStr("number"), MWNull::null()}})));
    EXPECT_FALSE(order->qualifierForDBSnapshot(row({{BXStr("year"), number(2024)}})));
    EXPECT_EQ(sales->entityNamed("Customer")->qualifierForPrimaryKey(row({{BXStr("id"), number(3)}}))->description()->utf8(),
              "id = 3");
}

// A key lookup compares each key attribute for equality, joined with "and", in either order. The
// last case has two comparisons for a key of two attributes, yet both are on year and number stays
// open, so counting the comparisons would not be enough.
TEST(MWEntityTest, RecognisesQualifiersThatLookUpOneKey) {
    Ref<MWModel> sales = readFixture("Sales.mwmodel");
    MWEntity* customer = sales->entityNamed("Customer");
    MWEntity* order = sales->entityNamed("Order");
    struct Case {
        MWEntity* entity;
        const char* qualifier;
        bool isKeyLookup;
    };
    const Case cases[] = {
        {customer, "id = 5", true},
        {customer, "id > 5", false},  // names the key, but selects many rows
        {customer, "name = 'x'", false},
        {order, "year = 2020 and number = 3", true},
        {order, "number = 3 and year = 2020", true},
        {order, "year = 2020", false},
        {order, "year = 2020 and number > 3", false},
        {order, "year = 2020 or number = 3", false},
        {order, "year = 2020 and year = 2021", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.entity->isQualifierForPrimaryKey(MWQualifier::qualifierWithQualifierFormat(c.qualifier)), c.isKeyLookup)
            << c.qualifier;
}

// A dictionary stands in for the object here. Zero is treated like a null or missing key, so an
// integer key of 0 does not count as a valid one.
TEST(MWEntityTest, PrimaryKeyValidityInObjects) {
    Ref<MWModel> sales = readFixture("Sales.mwmodel");
    MWEntity* customer = sales->entityNamed("Customer");
    EXPECT_TRUE(customer->isPrimaryKeyValidInObject(row({{BXStr("id"), number(7)}})));
    EXPECT_FALSE(customer->isPrimaryKeyValidInObject(row({{BXStr("id"), number(0)}})));
    EXPECT_FALSE(customer->isPrimaryKeyValidInObject(row({{BXStr("id"), MWNull::null()}})));
    EXPECT_FALSE(customer->isPrimaryKeyValidInObject(row({})));
}

TEST(MWEntityTest, GlobalIdentifiersFromRows) {
    Ref<MWModel> sales = readFixture("Sales.mwmodel");
    MWEntity* order = sales->entityNamed("Order");
    Ref<MWGlobalID> id = order->globalIDForRow(row({{BXStr("year"), number(2024)}, {BXStr("number"), number(7)}}));
    auto key = BXCast<MWKeyGlobalID>(id);
    ASSERT_TRUE(key);
    // Order is not part of an inheritance tree, so its identifier is of the plain kind. Entities
    // in a tree get the subclass kind instead.
    EXPECT_FALSE(BXCast<MWKeySubclassGlobalID>(id));
    EXPECT_EQ(key->entityName()->utf8(), "Order");
    ASSERT_EQ(key->keyCount(), 2u);
    // The identifier stores bare values without names, so their order has to match the primary-key
    // attributes: index 0 is year, index 1 is number. primaryKeyForGlobalID depends on that order
    // to put the names back.
    EXPECT_TRUE(key->keyValues()[0]->isEqual(number(2024)));
    Ref<BXDictionary> back = order->primaryKeyForGlobalID(id);
    EXPECT_TRUE(back->objectForKey("number")->isEqual(number(7)));

    // An MWNull key is a value; a missing key attribute is refused.
    EXPECT_TRUE(order->globalIDForRow(row({{BXStr("year"), number(2024)}, {BXStr("number"), MWNull::null()}})));
    // Here a missing key attribute raises, whereas primaryKeyForRow answers none for the same row.
    // Callers that may hold incomplete rows have to ask for the key first.
    EXPECT_EQ(raisedReason([&] { order->globalIDForRow(row({{BXStr("year"), number(2024)}})); }),
              "row of entity \"Order\" has no value for primary-key attribute \"number\"");
}

TEST(MWEntityTest, GlobalIdentifiersTakeAnyNumberOfKeys) {
    Ref<MWEntity> entity = entityFromPlist("{name = Wide; }");
    auto keyRow = make<BXMutableDictionary>();
    auto keys = make<BXMutableArray>();
    for (int i = 0; i < 20; ++i) {
        // The two-digit padding makes alphabetical order equal to numeric order, k02 before k10.
        // Value 19 is therefore expected at index 19 whether the keys follow the sorted attributes
        // or the list that was set.
        Ref<BXString> name = BXString::stringWithFormat("k%02d", i);
        entity->addAttribute(attributeNamed(name->view()));
        // The key list must hold the attribute that now belongs to the entity, so it is fetched
        // back by name; a fresh attribute with the same name would have no owner.
        keys->addObject(entity->attributeNamed(name));
        keyRow->setObject(number(i), name);
    }
    ASSERT_TRUE(entity->setPrimaryKeyAttributes(keys));
    Ref<MWGlobalID> made = entity->globalIDForRow(keyRow);
    auto id = BXCast<MWKeyGlobalID>(made);
    ASSERT_TRUE(id);
    ASSERT_EQ(id->keyCount(), 20u);
    EXPECT_TRUE(id->keyValues()[19]->isEqual(number(19)));
    EXPECT_EQ(entity->primaryKeyForGlobalID(id)->count(), 20u);
}

// The identifier is filed under the root, Person, whichever entity makes it, and the sub-entity is
// recorded when the row's entity is known to be final. bestEntityName answers the sub-entity if
// there is one and the root otherwise.
TEST(MWEntityTest, RowsOfAnInheritanceTreeGetSubclassIdentifiersUnderTheRoot) {
    PeopleGroup people;
    Ref<BXDictionary> keyRow = row({{BXStr("id"), number(4)}});
    struct Case {
        MWEntity* entity;
        bool isFinal;
        const char* subEntity;  // none: not final
        const char* best;
    };
    const Case cases[] = {
        {people.manager, false, "Manager", "Manager"},  // a leaf is final
        {people.person, false, nullptr, "Person"},
        {people.person, true, "Person", "Person"},
    };
    for (const auto& c : cases) {
        Ref<MWGlobalID> made = c.entity->globalIDForRow(keyRow, c.isFinal);
        auto id = BXCast<MWKeySubclassGlobalID>(made);
        ASSERT_TRUE(id);
        EXPECT_EQ(id->rootEntityName()->utf8(), "Person");
        EXPECT_EQ(id->subEntityName() ? id->subEntityName()->utf8() : "(none)", c.subEntity ? c.subEntity : "(none)");
        EXPECT_EQ(id->bestEntityName()->utf8(), c.best);
    }
    // Every level of the tree gives one identity.
    EXPECT_TRUE(people.manager->globalIDForRow(keyRow)->isEqual(people.person->globalIDForRow(keyRow)));

    registerTestClasses();
    Ref<TestDelegate> delegate = make<TestDelegate>();
    delegate->subEntity = people.manager;
    // Asked about a Person row, the delegate names Manager and raises the flag, so the identifier
    // records Manager although the caller passed no final flag.
    delegate->makeFinal = true;
    people.group->setDelegate(delegate);
    Ref<MWGlobalID> made = people.person->globalIDForRow(keyRow);
    auto decided = BXCast<MWKeySubclassGlobalID>(made);
    EXPECT_EQ(decided->subEntityName()->utf8(), "Manager");
    // The delegate is declared after the group and is destroyed before it, so it is detached while
    // it still exists.
    people.group->setDelegate(nullptr);
}

TEST(MWEntityTest, ClassesOfObjectsFollowTheNameAndTheDelegate) {
    registerTestClasses();
    PeopleGroup people;
    // No class name and no delegate have been set at this point, so the entity falls back to the
    // generic record class.
    EXPECT_EQ(people.person->classForObjectWithGlobalID(nullptr), MWGenericRecord::staticClass());

    Ref<TestDelegate> delegate = make<TestDelegate>();
    delegate->lookupFallback = "TestPerson";
    delegate->className = "TestManager";
    people.group->setDelegate(delegate);
    people.manager->setClassName(BXStr("NoSuchClass"));
    // Without an identifier the delegate's className plays no part: "NoSuchClass" is looked up,
    // fails, and the fallback name TestPerson is used. With an identifier, below, the delegate's
    // answer TestManager wins over the entity's own name.
    EXPECT_EQ(people.manager->classForObjectWithGlobalID(nullptr), TestPerson::staticClass());
    Ref<MWGlobalID> id = people.manager->globalIDForRow(row({{BXStr("id"), number(1)}}));
    EXPECT_EQ(people.manager->classForObjectWithGlobalID(id), TestManager::staticClass());
    people.group->setDelegate(nullptr);
}

TEST(MWEntityTest, ObjectsAreMadeOnceTheirClassIsKnown) {
    registerTestClasses();
    PeopleGroup people;
    Ref<MWGlobalID> id = people.manager->globalIDForRow(row({{BXStr("id"), number(1)}}));

    // Every entity of the tree uses generic records: the object made for Person becomes a
    // Manager in place, through its class description.
    Ref<BXObject> object = people.person->allocBiggestObjectWithZone();
    ASSERT_TRUE(object->isMemberOfClass(MWGenericRecord::staticClass()));
    // The result has to be the very object passed in, since other code may already hold a pointer
    // to it.
    Ref<BXObject> initialised = people.manager->initObject(object, nullptr, id);
    EXPECT_EQ(initialised.get(), object.get());
    EXPECT_EQ(people.person->model()->entityForObject(object), nullptr);  // Manager lives in Staff
    EXPECT_EQ(people.manager->model()->entityForObject(object), people.manager);

    // Different C++ classes cannot be changed into each other.
    people.person->setClassName(BXStr("TestPerson"));
    people.manager->setClassName(BXStr("TestManager"));
    // Allocating through Person would have to choose between two C++ classes before the row's
    // entity is known, so it raises. Manager has no sub-entities and can allocate, as the next
    // step shows.
    EXPECT_EQ(raisedReason([&] { people.person->allocBiggestObjectWithZone(); }),
              "entity \"Person\" and its sub-entities make objects of different classes (\"TestPerson\" and "
              "\"TestManager\"): an object can only be made once its entity is known");
    Ref<BXObject> manager = people.manager->allocBiggestObjectWithZone();
    EXPECT_TRUE(manager->isMemberOfClass(TestManager::staticClass()));
    people.manager->initObject(manager, nullptr, id);
    // Shows that initObject went through the class's own initialiser and gave it Manager's
    // description, not the description of the root.
    EXPECT_EQ(static_cast<TestManager*>(manager.get())->madeWith, people.manager->classDescriptionForInstances());
    // Allocated straight from the class to get past the entity's check. TestPerson is the
    // superclass of TestManager, but the classes must match, so initObject refuses it.
    Ref<BXObject> person = TestPerson::staticClass()->alloc();
    EXPECT_EQ(raisedReason([&] { people.manager->initObject(person, nullptr, id); }),
              "object of class \"TestPerson\" cannot become an object of class \"TestManager\" of entity \"Manager\"");

    Ref<BXObject> made = people.manager->classDescriptionForInstances()->createInstanceWithEditingContext(nullptr, id);
    EXPECT_TRUE(made->isMemberOfClass(TestManager::staticClass()));
}

// A refusal is returned as an exception object and not raised; null means the deletion may go
// ahead. A row without the relationship is treated like an empty one, and a plain string is enough
// to make it non-empty, so the check does not look at what the elements are.
TEST(MWEntityTest, DeletionIsDeniedWhileADenyRelationshipHoldsObjects) {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* department = model->entityNamed("Department");
    EXPECT_FALSE(department->validateObjectForDelete(row({{BXStr("employees"), BXArray::array()}})));
    EXPECT_FALSE(department->validateObjectForDelete(row({})));
    Ref<BXException> denied =
        department->validateObjectForDelete(row({{BXStr("employees"), BXArray::arrayWithObjects({BXStr("someone")})}}));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->reason()->utf8(), "Removal of Department object denied because its employees relationship is not empty");
}

TEST(MWEntityTest, BeautifyingTurnsDatabaseNamesIntoModelNames) {
    Ref<MWEntity> entity = entityFromPlist(
        "{name = EMP_DATA; attributes = ({name = FIRST_NAME; columnName = FIRST_NAME; }, {name = lastName; columnName = LN; }); }");
    // Underscores separate words, which are joined with capitals: EMP_DATA becomes EmpData, while
    // attributes start in lower case, so FIRST_NAME becomes firstName. A name already in that
    // style stays, and column names are untouched because the database still uses them.
    entity->beautifyName();
    EXPECT_EQ(entity->name()->utf8(), "EmpData");
    EXPECT_EQ(names(entity->attributes()), (std::vector<std::string>{"firstName", "lastName"}));
    EXPECT_EQ(entity->attributeNamed("firstName")->columnName()->utf8(), "FIRST_NAME");
}

TEST(MWEntityTest, PrimaryKeyRootNameIsTheRootsTableName) {
    PeopleGroup people;
    EXPECT_EQ(people.manager->primaryKeyRootName()->utf8(), "PERSON");
    // An empty external name is stored as none. The root name then falls back from the table name
    // "PERSON" to the entity name "Person", and Manager sees the change because it asks its root.
    people.person->setExternalName(BXStr(""));
    EXPECT_EQ(people.person->externalName(), nullptr);
    EXPECT_EQ(people.manager->primaryKeyRootName()->utf8(), "Person");
}

}  // namespace
