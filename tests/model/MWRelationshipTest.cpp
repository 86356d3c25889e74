// MWRelationshipTest.cpp - relationships and joins: destinations, inverses, qualifiers, keys, paths.
#include "MWModelFixtures.h"

#include "control/MWQualifier.h"
#include "plinth/BXPropertyList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// Turns a structure into property-list text, so that a whole dictionary can be compared with one
// string. A null object becomes "(none)" and not a crash.
std::string text(const BXObject* object) { return object ? BXPropertyListText(object) : "(none)"; }

// Builds a source row from key and value pairs, the keys being attribute names such as
// departmentID.
Ref<BXDictionary> row(std::initializer_list<std::pair<BXObject*, BXObject*>> entries) {
    return BXDictionary::dictionaryWithPairs(entries);
}

Ref<BXNumber> number(int value) { return BXNumber::numberWithInt(value); }

// The model with the entities used most. Members are initialized in the order of declaration, so
// the model must stay first: the others are looked up in it. The entity pointers are plain and own
// nothing, so they must not be used after the struct is gone. Some tests rename or remove
// relationships, which is why each test makes its own Company.
struct Company {
    Ref<MWModel> model = readFixture("Company.mwmodeld");
    MWEntity* employee = model->entityNamed("Employee");
    MWEntity* department = model->entityNamed("Department");
    MWEntity* location = model->entityNamed("Location");
};

TEST(MWRelationshipTest, DestinationsAreFoundInTheModelOrItsGroup) {
    Company company;
    MWRelationship* toDepartment = company.employee->relationshipNamed("toDepartment");
    EXPECT_EQ(toDepartment->destinationEntity(), company.department);
    EXPECT_FALSE(toDepartment->isToMany());
    EXPECT_TRUE(toDepartment->isMandatory());
    EXPECT_EQ(toDepartment->joinSemantic(), MWInnerJoin);
    // Employee.departmentID joined to Department.id is the one join of this relationship; later
    // tests rely on the same pair.
    EXPECT_EQ(toDepartment->sourceAttributes()->firstObject(), company.employee->attributeNamed("departmentID"));
    EXPECT_EQ(toDepartment->destinationAttributes()->firstObject(), company.department->attributeNamed("id"));
    // The join is looked up here by its destination attribute: Department.id leads to the join
    // whose source is Employee.departmentID.
    EXPECT_EQ(toDepartment->joinForAttribute(company.department->attributeNamed("id"))->sourceAttribute(),
              company.employee->attributeNamed("departmentID"));
    EXPECT_EQ(company.department->relationshipNamed("employees")->deleteRule(), MWDeleteRuleDeny);

    // Staff alone cannot find Person, which lives in another model.
    Ref<MWModel> staff = readFixture("Staff.mwmodeld");
    // Reading Staff succeeds; the error comes only when Manager is asked for its relationships,
    // since that is when destinations are looked up by name.
    EXPECT_EQ(raisedReason([&] { staff->entityNamed("Manager")->relationships(); }),
              "initWithPropertyList:owner:: cannot find entity named Person for destination of relationship assistant in "
              "entity Manager.");
}

TEST(MWRelationshipTest, AnEntityThatFailsToBuildChangesNothingForTheOthers) {
    // Zoo alone: Animal's keeper lives in a model that is not there. Animal's relationships
    // cannot be built, nor can the inverse of a relationship to Animal, which is among them;
    // what Note and Tag hold themselves builds whatever was asked first, and each failure
    // comes back every time it is asked.
    const std::string missingKeeper =
        "initWithPropertyList:owner:: cannot find entity named Keeper for destination of relationship keeper in "
        "entity Animal.";
    // Condenses what one entity answers into a single string of three parts separated by " | ":
    // building its relationships, its snapshot keys, and the inverses of its relationships. A part
    // that raises contributes its message and the next part is still tried.
    auto read = [](MWModel* model, const char* name) {
        MWEntity* entity = model->entityNamed(name);
        std::string result = raisedReason([&] { entity->relationships(); });
        std::string keys;
        // `keys` is passed on by reference and read only after raisedReason has run the lambda, so
        // it already holds the new text. If the call raises, it stays empty and only the blank
        // before it remains, hence the two blanks in Animal's expected text.
        result += " | " + raisedReason([&] { keys = text(entity->dbSnapshotKeys()); }) + " " + keys;
        result += " | " + raisedReason([&] {
            // For Animal the relationships call raises again, so no inverse is reached. For Note
            // and Tag the list is built, and the message comes from inverseRelationship, which has
            // to look at the relationships of Animal.
            if (Ref<BXArray> relationships = entity->relationships())
                for (const auto& relationship : *relationships) static_cast<MWRelationship*>(relationship.get())->inverseRelationship();
        });
        return result;
    };
    // Only the third part differs from success for Note and Tag, while Animal gives the same
    // message in all three.
    const std::map<std::string, std::string> expected = {
        {"Animal", missingKeeper + " | " + missingKeeper + "  | " + missingKeeper},
        {"Note", "(nothing raised) | (nothing raised) (text, id, animalID) | " + missingKeeper},
        {"Tag", "(nothing raised) | (nothing raised) (id, code) | " + missingKeeper},
    };
    // Each entity gets a turn at being asked first, because the first request could leave
    // half-built state behind for the others.
    for (const char* first : {"Animal", "Note", "Tag"}) {
        SCOPED_TRACE(std::string("first ") + first);
        // A newly read model for each turn; reusing one would mean that only the first turn starts
        // with nothing built.
        Ref<MWModel> zoo = readFixture("Zoo.mwmodeld");
        EXPECT_EQ(read(zoo, first), expected.at(first));
        // All three are asked again, the first one included, so a failure that was reported once
        // and then forgotten would show here.
        for (const auto& [name, outcome] : expected) EXPECT_EQ(read(zoo, name.c_str()), outcome) << name;
    }
}

TEST(MWRelationshipTest, JoinsAndPathsThatDoNotResolveAreRefused) {
    // Leaving out a join would match more rows than the model says; dropping a path would lose
    // the definition when the model is written back.
    struct Case {
        // Property-list text of the one relationship under test; it is pasted into the list of
        // entity A below.
        const char* relationship;
        const char* reason;
    };
    const Case cases[] = {
        {"{name = me; destination = A; joins = ({sourceAttribute = id; destinationAttribute = idd; }); }",
         "relationship \"me\" of entity \"A\" joins \"id\" to \"idd\" of destination entity \"A\": entity \"A\" has no "
         "attribute \"idd\""},
        {"{name = me; destination = A; joins = ({sourceAttribute = idd; destinationAttribute = id; }); }",
         "relationship \"me\" of entity \"A\" joins \"idd\" to \"id\" of destination entity \"A\": entity \"A\" has no "
         "attribute \"idd\""},
        {"{name = far; definition = \"me.nobody\"; }",
         "relationship \"far\" of entity \"A\" has definition \"me.nobody\", which does not lead through relationships "
         "to a destination"},
        {"{name = far; definition = \"me.id\"; }",
         "relationship \"far\" of entity \"A\" has definition \"me.id\", which does not lead through relationships to "
         "a destination"},
        {"{name = far; definition = \"me.far\"; }",
         "relationship \"far\" of entity \"A\" has definition \"me.far\", which does not lead through relationships "
         "to a destination"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relationship);
        Ref<MWModel> model = make<MWModel>();
        Ref<MWEntity> entity = make<MWEntity>();
        // The "far" cases need a first hop that works, so they get a valid "me" from A to itself
        // by id. Cases that define "me" themselves must not get a second one. In "me.far" the path
        // runs into the relationship being defined, which must end in the message and not in
        // endless recursion.
        std::string me = std::string(c.relationship).find("name = me;") == std::string::npos
                             ? "{name = me; destination = A; joins = ({sourceAttribute = id; destinationAttribute = id; }); }, "
                             : "";
        Ref<BXObject> plist = BXPropertyListFromString(
            "{name = A; attributes = ({name = id; columnName = ID; }); classProperties = (id, me, far); relationships = (" + me +
            c.relationship + "); }");
        // Nothing is resolved at this point. The entity must be in the model before its
        // relationships are asked for, because the destination "A" is looked up there by name.
        entity->initWithPropertyList(BXCast<BXDictionary>(plist), model);
        model->addEntity(entity);
        EXPECT_EQ(raisedReason([&] { entity->relationships(); }), c.reason);
        EXPECT_EQ(raisedReason([&] { entity->relationships(); }), c.reason);  // not a part of the list later
        // The class properties name a relationship: resolving them fails the same way each time.
        EXPECT_EQ(raisedReason([&] { entity->classPropertyNames(); }), c.reason);
        EXPECT_EQ(raisedReason([&] { entity->classPropertyNames(); }), c.reason);
    }

    // Read from a file, the message names the entity at either end and the model file.
    TemporaryDirectory temp;
    std::string path = temp / "Fleet.mwmodel";
    // The stream is a temporary that closes the file at the end of this statement, so the text is
    // completely written before readModel opens it. Keeping the stream in a variable would leave
    // it open during the read.
    std::ofstream(path) << "{entities = ({name = Ship; attributes = ({name = shipId; columnName = ID; }); relationships = "
                           "({name = cargo; destination = Cargo; joins = ({sourceAttribute = shipId; destinationAttribute = "
                           "vesselIdent; }); }); }, {name = Cargo; attributes = ({name = vesselId; columnName = SHIP; }); }); }";
    Ref<MWModel> fleet = readModel(path);
    EXPECT_EQ(raisedReason([&] { fleet->entityNamed("Ship")->relationships(); }),
              "relationship \"cargo\" of entity \"Ship\" in model file \"" + path +
                  "\" joins \"shipId\" to \"vesselIdent\" of destination entity \"Cargo\": entity \"Cargo\" has no attribute "
                  "\"vesselIdent\"");
}

TEST(MWRelationshipTest, FlattenedRelationshipsAreDefinedByTheirPath) {
    Company company;
    MWRelationship* toLocation = company.employee->relationshipNamed("toLocation");
    // The calls that follow make sense only for a relationship defined by a path, so the test
    // stops here if it is not one.
    ASSERT_TRUE(toLocation->isFlattened());
    EXPECT_EQ(toLocation->definition()->utf8(), "toDepartment.toLocation");
    EXPECT_EQ(toLocation->destinationEntity(), company.location);
    EXPECT_FALSE(toLocation->isToMany());
    // The path "toDepartment.toLocation" resolves to two relationships, the first owned by
    // Employee and the second by Department. The destination is that of the last one, and two
    // to-one hops make the whole to-one.
    EXPECT_EQ(toLocation->componentRelationships()->count(), 2u);
    EXPECT_EQ(toLocation->firstRelationship(), company.employee->relationshipNamed("toDepartment"));
    EXPECT_EQ(toLocation->lastRelationship(), company.department->relationshipNamed("toLocation"));
    // Cardinality and joins follow from the path, so neither may be set directly.
    EXPECT_EQ(raisedReason([&] { toLocation->setToMany(true); }), "Unable to change from to-many to to one a flattened relationship");
    Ref<BXArray> joins = company.employee->relationshipNamed("toDepartment")->joins();
    EXPECT_EQ(raisedReason([&] { toLocation->addJoin(static_cast<MWJoin*>(joins->firstObject())); }),
              "Unable to add a join to a flattened relationship");

    auto written = make<BXMutableDictionary>();
    // Only the path is written, with no destination, isToMany or joins: these are derived from it,
    // and storing them as well could let the two disagree.
    toLocation->encodeIntoPropertyList(written);
    EXPECT_EQ(text(written), "{\n    name = toLocation;\n    definition = toDepartment.toLocation;\n    joinSemantic = MWInnerJoin;\n}");
}

TEST(MWRelationshipTest, JoinsMustConnectTheRightEntities) {
    Company company;
    MWRelationship* toDepartment = company.employee->relationshipNamed("toDepartment");
    MWAttribute* locationID = company.location->attributeNamed("id");
    MWAttribute* departmentID = company.department->attributeNamed("id");
    // The join is shown by the names of its attributes.
    EXPECT_EQ(raisedReason([&] { toDepartment->addJoin(MWJoin::joinWithSourceAttribute(locationID, departmentID)); }),
              "unable to add join {sourceAttribute = id; destinationAttribute = id; } to relationship toDepartment in entity "
              "Employee because the sourceAttribute's entity (Location) doesn't match this relationship's entity");
    // The source is right this time, which lets the check of the destination side be reached. Only
    // the part of the message that tells the two checks apart is compared.
    std::string wrongDestination =
        raisedReason([&] { toDepartment->addJoin(MWJoin::joinWithSourceAttribute(company.employee->attributeNamed("id"), locationID)); });
    EXPECT_NE(wrongDestination.find("because the destinationAttribute's entity (Location) doesn't match this relationship's "
                                    "destinationEntity"),
              std::string::npos)
        << wrongDestination;
    // A join missing either attribute is refused the same way.
    EXPECT_EQ(raisedReason([&] { toDepartment->addJoin(MWJoin::joinWithSourceAttribute(nullptr, departmentID)); }),
              "unable to add join {destinationAttribute = id; } to relationship toDepartment in entity Employee because the "
              "join has no sourceAttribute");
    // The source belongs to the wrong entity here as well, yet the missing destination is what is
    // reported: both attributes are checked for presence before their entities are compared.
    EXPECT_EQ(raisedReason([&] { toDepartment->addJoin(MWJoin::joinWithSourceAttribute(locationID, nullptr)); }),
              "unable to add join {sourceAttribute = id; } to relationship toDepartment in entity Employee because the join "
              "has no destinationAttribute");
    // None of the refused joins was kept; the single join from the fixture remains.
    EXPECT_EQ(toDepartment->joins()->count(), 1u);
}

// A relationship of `source` to `destination` with joins between attributes given by name.
Ref<MWRelationship> joined(MWEntity* source, MWEntity* destination, std::initializer_list<std::pair<const char*, const char*>> joins) {
    Ref<MWRelationship> relationship = make<MWRelationship>();
    relationship->setName(BXStr("candidate"));
    // The entity has to be set before the first join, because addJoin compares the source
    // attribute's entity with it. No destination is set: it is given only through the destination
    // attributes of the joins.
    relationship->setEntity(source);
    for (const auto& [from, to] : joins)
        relationship->addJoin(MWJoin::joinWithSourceAttribute(source->attributeNamed(from), destination->attributeNamed(to)));
    return relationship;
}

TEST(MWRelationshipTest, ReciprocityNeedsEveryJoinMatchedBothWays) {
    Company company;
    using Joins = std::initializer_list<std::pair<const char*, const char*>>;
    struct Case {
        const char* what;
        // These lists do not own their pairs, which live as long as the `cases` array below. A
        // Case should therefore be used by reference and not be kept beyond the test.
        Joins employeeToDepartment;
        Joins departmentToEmployee;
        bool reciprocal;
    };
    // A join is mirrored when the other side has one with source and destination exchanged:
    // departmentID to id needs id to departmentID. In the second case the way back starts at id
    // but ends at Employee.id; in the third it ends at departmentID but starts at locationID.
    const Case cases[] = {
        {"mirrored", {{"departmentID", "id"}}, {{"id", "departmentID"}}, true},
        {"only the destination side mirrored", {{"departmentID", "id"}}, {{"id", "id"}}, false},
        {"only the source side mirrored", {{"departmentID", "id"}}, {{"locationID", "departmentID"}}, false},
        {"two joins in another order", {{"departmentID", "id"}, {"id", "locationID"}}, {{"locationID", "id"}, {"id", "departmentID"}}, true},
        {"the first join unmatched", {{"departmentID", "id"}, {"id", "locationID"}}, {{"locationID", "id"}, {"name", "departmentID"}}, false},
        {"a join more", {{"departmentID", "id"}}, {{"id", "departmentID"}, {"locationID", "id"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<MWRelationship> forth = joined(company.employee, company.department, c.employeeToDepartment);
        Ref<MWRelationship> back = joined(company.department, company.employee, c.departmentToEmployee);
        // The answer must be the same from either side. In "a join more" the only join of `forth`
        // has its mirror, so a check that walked just those joins would accept the pair; the extra
        // join of `back` has to count too.
        EXPECT_EQ(forth->isReciprocalToRelationship(back), c.reciprocal);
        EXPECT_EQ(back->isReciprocalToRelationship(forth), c.reciprocal);
    }
    // Its join mirrors itself, but it leads to Department, not back to Employee.
    Ref<MWRelationship> sameNames = joined(company.employee, company.department, {{"id", "id"}});
    // Both ends of the join are called id, one of Employee and one of Department, so comparing
    // attribute names alone would give the wrong answer.
    EXPECT_FALSE(sameNames->isReciprocalToRelationship(sameNames));
}

TEST(MWRelationshipTest, InversesAreFoundOrMadeHidden) {
    Company company;
    MWRelationship* toDepartment = company.employee->relationshipNamed("toDepartment");
    MWRelationship* employees = company.department->relationshipNamed("employees");
    EXPECT_TRUE(toDepartment->isReciprocalToRelationship(employees));
    // The inverse is found among the destination entity's own relationships by comparing joins; no
    // name links the two.
    EXPECT_EQ(toDepartment->inverseRelationship(), employees);
    EXPECT_EQ(employees->inverseRelationship(), toDepartment);

    // The inverse has already been asked for above, so the check after this also shows that the
    // earlier answer is not kept once the relationship is removed. `employees` is a plain pointer
    // and is not used again.
    company.department->removeRelationship(employees);
    EXPECT_EQ(toDepartment->inverseRelationship(), nullptr);
    // Where inverseRelationship gives null, this variant makes an inverse when there is none to
    // find.
    MWRelationship* hidden = toDepartment->anyInverseRelationship();
    ASSERT_TRUE(hidden);
    // The name is a prefix, the source entity and the relationship, so hidden inverses of
    // relationships with the same name in different entities do not collide.
    EXPECT_EQ(hidden->name()->utf8(), "_mwfInv_Employee_toDepartment");
    EXPECT_EQ(hidden->entity(), company.department);
    EXPECT_EQ(hidden->destinationEntity(), company.employee);
    EXPECT_EQ(static_cast<MWJoin*>(hidden->joins()->firstObject())->sourceAttribute(), company.department->attributeNamed("id"));
    // Lookups with "any" in their name also see hidden properties; the plain lookup must not, or
    // made-up relationships would appear as part of the model.
    EXPECT_EQ(company.department->anyRelationshipNamed("_mwfInv_Employee_toDepartment"), hidden);
    EXPECT_EQ(company.department->relationshipNamed("_mwfInv_Employee_toDepartment"), nullptr);
    EXPECT_EQ(hidden->inverseRelationship(), toDepartment);

    // A flattened relationship's hidden inverse walks the inverses of its hops backwards.
    MWRelationship* toLocation = company.employee->relationshipNamed("toLocation");
    MWRelationship* backwards = toLocation->anyInverseRelationship();
    ASSERT_TRUE(backwards);
    EXPECT_EQ(backwards->entity(), company.location);
    // The path toDepartment.toLocation is turned round: from Location back to Department, then
    // from Department back to Employee. The second hop is the hidden relationship made above,
    // because `employees` has been removed.
    EXPECT_EQ(backwards->definition()->utf8(), "_mwfInv_Department_toLocation._mwfInv_Employee_toDepartment");
    EXPECT_EQ(backwards->destinationEntity(), company.employee);
}

TEST(MWRelationshipTest, QualifiersForTheDestinationRowsOfASourceRow) {
    Company company;
    MWRelationship* toDepartment = company.employee->relationshipNamed("toDepartment");
    MWRelationship* employees = company.department->relationshipNamed("employees");
    MWRelationship* toLocation = company.employee->relationshipNamed("toLocation");
    // Only toDepartment gets the extra condition, so the cases of the other relationships are
    // unaffected by it.
    toDepartment->setAuxiliaryQualifier(MWQualifier::qualifierWithQualifierFormat("name like 'R*'"));
    struct Case {
        MWRelationship* relationship;
        Ref<BXDictionary> row;
        // Chooses between the two methods under test: with the auxiliary condition or without it.
        bool withAuxiliary;
        const char* qualifier;  // none: no destination row
    };
    // The value of the join's source attribute is taken from the row and compared with the
    // destination attribute: departmentID 3 gives "id = 3" for Department, and the other way id 3
    // gives "departmentID = 3" for Employee. For toLocation the row must hold the hidden
    // attribute's value; departmentID alone is not enough, so the last case gives null.
    const Case cases[] = {
        {toDepartment, row({{BXStr("departmentID"), number(3)}}), false, "id = 3"},
        {toDepartment, row({{BXStr("departmentID"), number(3)}}), true, "id = 3 and name like 'R*'"},
        // A join without value matches no row: never "no restriction", even with the auxiliary one.
        {toDepartment, row({{BXStr("departmentID"), MWNull::null()}}), true, nullptr},
        {toDepartment, row({}), true, nullptr},
        {employees, row({{BXStr("id"), number(3)}}), true, "departmentID = 3"},
        {toLocation, row({{BXStr("NeededByMWF0"), number(9)}}), true, "id = 9"},
        {toLocation, row({{BXStr("departmentID"), number(9)}}), true, nullptr},
    };
    for (const auto& c : cases) {
        Ref<MWQualifier> qualifier = c.withAuxiliary ? c.relationship->qualifierWithSourceRow(c.row)
                                                     : c.relationship->qualifierOmittingAuxiliaryQualifierWithSourceRow(c.row);
        // Null on either side is turned into "(none)", so a missing qualifier can be compared and
        // printed like any other.
        EXPECT_EQ(qualifier ? qualifier->description()->utf8() : "(none)", c.qualifier ? c.qualifier : "(none)")
            << c.relationship->name()->utf8() << " " << text(c.row);
    }
    // The flattened to-one path fetches the second hop's key through a hidden attribute.
    MWAttribute* hidden = company.employee->anyAttributeNamed("NeededByMWF0");
    ASSERT_TRUE(hidden);
    // Department.locationID is the source of the second join. Having its value in the Employee row
    // makes the Location key known without reading the Department row.
    EXPECT_EQ(hidden->definition()->utf8(), "toDepartment.locationID");
    // The attribute is found by the "any" lookup only, like the hidden relationships.
    EXPECT_EQ(company.employee->attributeNamed("NeededByMWF0"), nullptr);
}

TEST(MWRelationshipTest, DestinationKeysFromSourceRows) {
    Company company;
    MWRelationship* toDepartment = company.employee->relationshipNamed("toDepartment");
    // The row carries more than the join needs. Its own id is 1, and the results below must show
    // 3, the value of departmentID under the destination's name; taking the id by name would give
    // 1.
    Ref<BXDictionary> source = row({{BXStr("departmentID"), number(3)}, {BXStr("id"), number(1)}, {BXStr("name"), BXStr("Ann")}});
    Ref<BXDictionary> foreignKey = toDepartment->_foreignKeyForSourceRow(source);
    EXPECT_EQ(text(foreignKey), "{\n    id = 3;\n}");
    EXPECT_EQ(text(toDepartment->primaryKeyForTargetRowFromSourceDBSnapshot(source)), "{\n    id = 3;\n}");
    // The foreign key is Employee.departmentID. It lies on the source side of toDepartment, but on
    // the destination side of `employees`, which joins the same pair the other way.
    EXPECT_FALSE(toDepartment->foreignKeyInDestination());
    EXPECT_TRUE(company.department->relationshipNamed("employees")->foreignKeyInDestination());
    EXPECT_FALSE(company.department->relationshipNamed("employees")->isPropagatesPrimaryKeyPossible());
}

TEST(MWRelationshipTest, ManyToManyThroughAJoinEntity) {
    Company company;
    MWRelationship* projects = company.employee->relationshipNamed("projects");
    ASSERT_TRUE(projects->isFlattened());
    EXPECT_TRUE(projects->isToMany());
    // This holds for a path with a to-many hop into the join entity followed by a to-one hop out
    // of it. toLocation is flattened as well, but both its hops are to-one.
    EXPECT_TRUE(projects->isToManyToOne());
    EXPECT_FALSE(company.employee->relationshipNamed("toLocation")->isToManyToOne());
    EXPECT_EQ(projects->intermediateEntity(), company.model->entityNamed("Assignment"));
    // The left map goes from Employee to Assignment and the right map from Assignment to the
    // destination. An employee with id 5 therefore matches Assignment rows with employeeID 5,
    // whose projectID values are the ids of the projects.
    EXPECT_EQ(text(projects->_leftSideKeyMap()), "{\n    sourceKeys = (id);\n    destinationKeys = (employeeID);\n}");
    EXPECT_EQ(text(projects->_rightSideKeyMap()), "{\n    sourceKeys = (projectID);\n    destinationKeys = (id);\n}");
    // The two maps name employeeID and projectID on the Assignment side, which makes two.
    EXPECT_EQ(projects->_intermediateAttributes()->count(), 2u);
    // Destinations of a to-many path are found through its inverse path.
    Ref<MWQualifier> qualifier = projects->qualifierWithSourceRow(row({{BXStr("id"), number(5)}}));
    // The qualifier is applied to rows of the destination, so it must start there: from the
    // project through its assignments to the employee, whose id is compared with the 5 of the
    // source row.
    EXPECT_EQ(qualifier->description()->utf8(), "assignments.employee.id = 5");
}

TEST(MWRelationshipTest, MandatoryRelationshipsNeedValues) {
    Company company;
    MWRelationship* toDepartment = company.employee->relationshipNamed("toDepartment");
    MWRelationship* employees = company.department->relationshipNamed("employees");
    // A to-one relationship lacks its value when it is null, a to-many one when its array is
    // empty; the two have messages of their own.
    Ref<BXObject> none;
    Ref<BXObject> empty = BXArray::array();
    Ref<BXObject> some = BXArray::arrayWithObjects({BXStr("x")});
    EXPECT_EQ(toDepartment->validateValue(none)->reason()->utf8(), "The toDepartment property of Employee must have a Department assigned");
    // Only the presence of a value is checked here: an array holding a string passes for a
    // relationship to Department.
    EXPECT_FALSE(toDepartment->validateValue(some));
    EXPECT_FALSE(employees->validateValue(empty));  // not mandatory
    // The same empty array was accepted just before, so the flag alone makes the difference.
    employees->setIsMandatory(true);
    EXPECT_EQ(employees->validateValue(empty)->reason()->utf8(), "The employees property of Department must have at least one Employee");
    EXPECT_FALSE(employees->validateValue(some));
}

TEST(MWRelationshipTest, NamesOfDeleteRulesAndJoinSemantics) {
    // Each rule from 0 to 3 is turned into its name and back, so a name missing or exchanged in
    // one direction would show.
    for (int rule = 0; rule < 4; ++rule)
        EXPECT_EQ(MWRelationship::_deleteRuleForName(MWRelationship::_nameForDeleteRule(rule), BXStr("r")), rule);
    // An unknown delete rule falls back to nullify, whereas an unknown join semantic raises, as
    // the last checks show.
    EXPECT_EQ(MWRelationship::_deleteRuleForName(BXStr("MWDeleteRuleExplode"), BXStr("r")), MWDeleteRuleNullify);
    for (int semantic = 0; semantic < 4; ++semantic)
        EXPECT_EQ(MWRelationship::_joinSemanticForName(MWRelationship::_nameForJoinSemantic(semantic)), semantic);
    EXPECT_EQ(raisedReason([] { MWRelationship::_nameForJoinSemantic(7); }), "_nameForJoinSemantic: unknown join semantic: 7\n");
    EXPECT_EQ(raisedReason([] { MWRelationship::_joinSemanticForName(BXStr("MWCrossJoin")); }),
              "_semanticForName: unknown join semantic: MWCrossJoin\n");
}

TEST(MWRelationshipTest, OlderKeysAreReadAsFallbacks) {
    // The older layout keeps the semantic in the join and the user info under "userDictionary";
    // both are written back in the present layout.
    Ref<MWModel> legacy = readFixture("Legacy.mwmodeld");
    MWRelationship* self = legacy->entityNamed("Account")->relationshipNamed("self");
    ASSERT_TRUE(self);
    // No joinSemantic stands beside the joins in this layout, so the value has to be picked up
    // from the join itself.
    EXPECT_EQ(self->joinSemantic(), MWLeftOuterJoin);
    ASSERT_TRUE(self->userInfo());
    EXPECT_EQ(text(self->userInfo()), "{\n    role = mirror;\n}");
    auto written = make<BXMutableDictionary>();
    self->encodeIntoPropertyList(written);
    // The semantic now stands beside the joins and not inside the join. Unlike a flattened
    // relationship, this one writes isToMany, destination and joins, since no path exists to
    // derive them from.
    EXPECT_EQ(text(written),
              "{\n    name = self;\n    isToMany = N;\n    destination = Account;\n    userInfo = {\n        role = mirror;\n    };\n"
              "    joins = (\n        {\n            sourceAttribute = id;\n            destinationAttribute = id;\n        }\n    );\n"
              "    joinSemantic = MWLeftOuterJoin;\n}");
}

TEST(MWRelationshipTest, RenamingChecksTheEntitysOtherProperties) {
    Company company;
    MWRelationship* toDepartment = company.employee->relationshipNamed("toDepartment");
    // The name is refused by a returned exception, and the relationship keeps its old name.
    EXPECT_EQ(toDepartment->validateName(BXStr("salary"))->reason()->utf8(), "Entity Employee already has a relationship named: salary");
    // The entity's lookup by name must follow a rename made on the relationship itself: the new
    // name finds the same object and the old one finds nothing.
    toDepartment->setName(BXStr("department"));
    EXPECT_EQ(company.employee->relationshipNamed("department"), toDepartment);
    EXPECT_EQ(company.employee->relationshipNamed("toDepartment"), nullptr);
}

}  // namespace
