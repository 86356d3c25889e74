// MWEntityClassDescriptionTest.cpp - what the control layer learns about objects from a model alone.
//
// The Zoo and Aviary models of one group: an animal has a mandatory keeper (Aviary), a tag that
// takes the animal's key (propagated; the tag's way back is no class property) and notes it owns
// and deletes with it; a bird is an animal; a keeper denies deletion while it has animals.
#include "MWModelFixtures.h"

#include "control/MWEditingContext.h"
#include "control/MWGenericRecord.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWTemporaryGlobalID.h"
#include "plinth/BXDateFormatter.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXNumberFormatter.h"
#include "plinth/BXUserDefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The business class that the Keeper entity names.
class ZooKeeper : public MWGenericRecord {
    BX_CLASS(ZooKeeper, MWGenericRecord)
};
BX_DEFINE_CLASS(ZooKeeper, MWGenericRecord)

std::string names(const BXArray* list) {
    // A null list gives "(none)" and an empty one "", so a test can tell a missing list from one
    // without entries.
    if (!list) return "(none)";
    std::string out;
    for (const auto& element : *list) {
        if (!out.empty()) out += ' ';
        out += static_cast<BXString*>(element.get())->utf8();
    }
    return out;
}

std::string text(const BXString* string) { return string ? string->utf8() : "(none)"; }

class MWEntityClassDescriptionTest : public ::testing::Test {
protected:
    // The Keeper entity refers to its class by name, so the class is touched here, before a test
    // asks for a Keeper instance.
    MWEntityClassDescriptionTest() { ZooKeeper::staticClass(); }
    // Both models have to be in one group before a description is asked for: Animal's keeper leads
    // from the one model to the other.
    void SetUp() override {
        group->addModel(zoo);
        group->addModel(aviary);
    }
    // The pointer is borrowed and not counted here, so it is used while the group is alive. Asking
    // twice gives the same object, on which the pointer comparisons in the tests rest.
    MWEntityClassDescription* description(std::string_view entity) {
        return group->entityNamed(entity)->classDescriptionForInstances();
    }
    Ref<BXObject> newObject(std::string_view entity, MWEditingContext* context = nullptr) {
        return description(entity)->createInstanceWithEditingContext(context, nullptr);
    }

    Ref<MWModelGroup> group = make<MWModelGroup>();
    Ref<MWModel> zoo = readFixture("Zoo.mwmodeld");
    Ref<MWModel> aviary = readFixture("Aviary.mwmodeld");
};

TEST_F(MWEntityClassDescriptionTest, KeysFollowTheClassPropertiesAndTheAllListsEverything) {
    MWEntityClassDescription* animal = description("Animal");
    MWEntityClassDescription* tag = description("Tag");
    struct Case {
        const char* what;
        // A std::string, because names() returns a temporary that a const char* would outlive.
        std::string actual;
        const char* expected;
    };
    // id and keeperID show the difference between the two kinds of list: they are attributes but
    // no class properties, so attributeKeys leaves them out and allAttributeKeys has them.
    // allPropertyKeys gives the attributes by name, then the relationships by name.
    const Case cases[] = {
        {"attributeKeys", names(animal->attributeKeys()), "legs weight birthDate name"},
        {"toOneRelationshipKeys", names(animal->toOneRelationshipKeys()), "tag keeper"},
        {"toManyRelationshipKeys", names(animal->toManyRelationshipKeys()), "notes"},
        {"allPropertyKeys", names(animal->allPropertyKeys()), "birthDate id keeperID legs name weight keeper notes tag"},
        {"allAttributeKeys", names(animal->allAttributeKeys()), "birthDate id keeperID legs name weight"},
        {"allToOneRelationshipKeys", names(animal->allToOneRelationshipKeys()), "tag keeper"},
        {"allToManyRelationshipKeys", names(animal->allToManyRelationshipKeys()), "notes"},
        // The tag's way back to its animal is a relationship, but no class property.
        {"tag toOneRelationshipKeys", names(tag->toOneRelationshipKeys()), ""},
        {"tag allToOneRelationshipKeys", names(tag->allToOneRelationshipKeys()), "animal"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(text(animal->entityName()), "Animal");
    EXPECT_EQ(animal->entity(), group->entityNamed("Animal"));
    EXPECT_TRUE(animal->isToManyKey(BXStr("notes")));
    // The list can also be asked for by selector name. The answer then arrives as a plain object,
    // which is why it is cast before it is compared.
    Ref<BXObject> byName = animal->performSelector(BXSelectorFromString("allAttributeKeys"));
    EXPECT_EQ(names(BXCast<BXArray>(byName)), "birthDate id keeperID legs name weight");
    // Bird inherits from Animal in the model, yet its description answers no parent, so inherited
    // properties cannot be found by climbing superClassDescription().
    EXPECT_FALSE(description("Bird")->superClassDescription());
}

TEST_F(MWEntityClassDescriptionTest, InverseIsTheOneTheHighestAncestorDefines) {
    struct Case {
        const char* entity;
        const char* key;
        const char* inverse;
    };
    // Keeper's animals leads to Animal and not to Bird, so a match on Bird alone would find
    // nothing; the keeper relationship has to be taken from the ancestor that defines it.
    const Case cases[] = {
        {"Animal", "keeper", "animals"},
        {"Bird", "keeper", "animals"},  // inherited: the inverse of Animal's keeper
        {"Keeper", "animals", "keeper"},
        {"Animal", "notes", "animal"},
        {"Note", "animal", "notes"},
        {"Animal", "tag", "(none)"},    // the inverse exists but is no class property
        {"Animal", "name", "(none)"},
        {"Animal", "nothing", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(description(c.entity)->inverseForRelationshipKey(BXStr(c.key))), c.inverse) << c.entity << "." << c.key;
}

TEST_F(MWEntityClassDescriptionTest, DeleteRulesOwnershipAndDestinations) {
    struct Case {
        const char* entity;
        const char* key;
        MWDeleteRule rule;
        bool owns;
        const char* destination;
    };
    // Attributes and unknown keys do not raise: they answer nullify, no ownership and no
    // destination, so a caller cannot tell them from a plain relationship by the rule alone.
    const Case cases[] = {
        {"Animal", "notes", MWDeleteRuleCascade, true, "Note"},
        {"Keeper", "animals", MWDeleteRuleDeny, false, "Animal"},
        {"Animal", "keeper", MWDeleteRuleNullify, false, "Keeper"},  // across models
        {"Animal", "name", MWDeleteRuleNullify, false, "(none)"},
        {"Animal", "nothing", MWDeleteRuleNullify, false, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + "." + c.key);
        MWEntityClassDescription* d = description(c.entity);
        Ref<BXString> key = BXStr(c.key);
        EXPECT_EQ(d->deleteRuleForRelationshipKey(key), c.rule);
        EXPECT_EQ(d->ownsDestinationObjectsForRelationshipKey(key), c.owns);
        Ref<MWClassDescription> destination = d->classDescriptionForDestinationKey(key);
        EXPECT_EQ(text(destination ? destination->entityName() : nullptr), c.destination);
    }
    EXPECT_EQ(description("Animal")->classDescriptionForDestinationKey(BXStr("keeper")).get(), description("Keeper"));
}

TEST_F(MWEntityClassDescriptionTest, ValidatesThroughAttributesRelationshipsAndTheEntity) {
    MWEntityClassDescription* animal = description("Animal");
    Ref<BXObject> value = BXStr("Bartholomew the Great");  // wider than the column
    // validateValue() returns the problem as an exception object instead of throwing it, and null
    // means that the value is accepted. EXPECT_TRUE therefore expects a refusal here.
    EXPECT_TRUE(animal->validateValue(value, BXStr("name")));
    value = BXStr("4");
    // The value is passed by reference and may be replaced: the string "4" goes in, and a number
    // is in the variable afterwards. A caller has to go on with the variable, not with what it
    // held before.
    EXPECT_FALSE(animal->validateValue(value, BXStr("legs")));
    EXPECT_TRUE(BXCast<BXNumber>(value));  // replaced by the attribute's value class
    value = nullptr;
    Ref<BXException> noKeeper = animal->validateValue(value, BXStr("keeper"));
    ASSERT_TRUE(noKeeper);
    EXPECT_EQ(noKeeper->reason()->utf8(), "The keeper property of Animal must have a Keeper assigned");
    value = BXStr("anything");
    EXPECT_FALSE(animal->validateValue(value, BXStr("nothing")));
    // This animal has no keeper assigned, which validateValue() refuses for the key above; the
    // check of the object as a whole does not report it again.
    EXPECT_FALSE(animal->validateObjectForSave(newObject("Animal")));

    Ref<BXObject> keeper = newObject("Keeper");
    // The rule denies deletion while the relationship holds something: a new keeper passes, and
    // after the next line a single animal is enough for a refusal.
    EXPECT_FALSE(description("Keeper")->validateObjectForDelete(keeper));
    takeValue(keeper, BXArray::arrayWithObject(newObject("Animal")), "animals");
    Ref<BXException> denied = description("Keeper")->validateObjectForDelete(keeper);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->reason()->utf8(), "Removal of Keeper object denied because its animals relationship is not empty");
    clearProperties(keeper);
}

TEST_F(MWEntityClassDescriptionTest, CreatesInstancesOfTheEntitysClass) {
    auto context = make<MWEditingContext>();
    Ref<MWGlobalID> globalID = MWTemporaryGlobalID::temporaryGlobalID();
    Ref<BXObject> animal = description("Animal")->createInstanceWithEditingContext(context, globalID);
    ASSERT_TRUE(animal);
    // isMemberOfClass() asks for the exact class, so a subclass would fail here. Animal gets the
    // plain generic record, while Keeper gets the class that its entity names.
    EXPECT_TRUE(animal->isMemberOfClass(MWGenericRecord::staticClass()));
    EXPECT_EQ(static_cast<MWGenericRecord*>(animal.get())->classDescription().get(), description("Animal"));
    Ref<BXObject> keeper = newObject("Keeper");
    EXPECT_TRUE(keeper->isMemberOfClass(ZooKeeper::staticClass()));
    EXPECT_EQ(static_cast<ZooKeeper*>(keeper.get())->classDescription().get(), description("Keeper"));
}

TEST_F(MWEntityClassDescriptionTest, InsertingCreatesAPartnerForAnEmptyPropagatingRelationship) {
    auto context = make<MWEditingContext>();
    Ref<BXObject> animal = newObject("Animal", context);
    context->insertObject(animal);
    Ref<BXArray> inserted = context->insertedObjects();
    // One insert gives two objects, the animal first and then the tag made for it. ASSERT stops
    // the test before index 1 is read from a shorter array.
    ASSERT_EQ(inserted->count(), 2u);
    EXPECT_EQ(inserted->objectAtIndex(0), animal.get());
    auto tag = BXCast<MWGenericRecord>(inserted->objectAtIndex(1));
    ASSERT_TRUE(tag);
    EXPECT_EQ(text(tag->classDescription()->entityName()), "Tag");
    EXPECT_EQ(valueForKey(animal, "tag").get(), tag);
    EXPECT_TRUE(context->globalIDForObject(tag)->isTemporary());
    // The base behaviour still gives empty to-many relationships their arrays.
    auto notes = BXCast<BXArray>(valueForKey(animal, "notes"));
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->isEmpty());

    // An animal whose tag is set already gets no other.
    Ref<BXObject> tagged = newObject("Animal", context);
    takeValue(tagged, newObject("Tag", context), "tag");
    context->insertObject(tagged);
    // Three objects: the first animal, the tag created for it, and the second animal. The second
    // animal's own tag was created with the context but not inserted, so it does not count, and no
    // further tag was made.
    EXPECT_EQ(context->insertedObjects()->count(), 3u);
}

// Sets a user default for one test and removes it afterwards.
class ScopedDefault {
public:
    // A null value removes the default for the lifetime of this object, so the case without a
    // currency symbol does not depend on what was set before.
    ScopedDefault(std::string_view key, const char* value) : _key(key) {
        if (value) BXUserDefaults::standardUserDefaults()->setObject(BXStr(value), _key);
        else BXUserDefaults::standardUserDefaults()->removeObjectForKey(_key);
    }
    // The key is removed and no earlier value is put back, so two of these objects for one key
    // should not be nested.
    ~ScopedDefault() { BXUserDefaults::standardUserDefaults()->removeObjectForKey(_key); }

private:
    // A copy, because the destructor needs the key after the caller's string view may have ended.
    std::string _key;
};

TEST_F(MWEntityClassDescriptionTest, DefaultFormattersByValueClass) {
    MWEntityClassDescription* animal = description("Animal");
    // Returns a counted reference, because the local formatter is released when the lambda
    // returns. The result is null if the key has no formatter or one of another kind.
    auto numberFormatter = [&](const char* key) {
        Ref<BXObject> formatter = animal->defaultFormatterForKey(BXStr(key));
        return Ref<BXNumberFormatter>(BXCast<BXNumberFormatter>(formatter));
    };
    Ref<BXDecimalNumber> amount = BXDecimalNumber::decimalNumberWithString(BXStr("1234.5"));
    Ref<BXDecimalNumber> debt = BXDecimalNumber::decimalNumberWithString(BXStr("-3"));
    struct Case {
        const char* currency;  // the user default, or none
        const char* positive;
        const char* negative;
        const char* shown;     // 1234.5
        const char* owed;      // -3
    };
    // With "US$" set, 1234.5 goes through "$#,###.00": the symbol replaces "$", the thousands are
    // grouped and two decimals are filled in, which gives "US$1,234.50". For -3 the minus sign
    // follows the symbol, as in "US$-3.00".
    const Case cases[] = {
        {nullptr, "#,###.00", "-#,###.00", "1,234.50", "-3.00"},
        // The symbol is shown for "$", so that its own dots and dollar signs stay text.
        {"Fr.", "$#,###.00", "$-#,###.00", "Fr.1,234.50", "Fr.-3.00"},
        {"US$", "$#,###.00", "$-#,###.00", "US$1,234.50", "US$-3.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency ? c.currency : "no currency symbol");
        // Has to come before the formatter is made, since the default decides which format the
        // formatter gets. It ends with each round of the loop.
        ScopedDefault currency("BXCurrencySymbol", c.currency);
        Ref<BXNumberFormatter> weight = numberFormatter("weight");
        ASSERT_TRUE(weight);
        EXPECT_EQ(weight->positiveFormat()->utf8(), c.positive);
        EXPECT_EQ(weight->negativeFormat()->utf8(), c.negative);
        EXPECT_FALSE(weight->zeroFormat());
        EXPECT_TRUE(weight->localizesFormat());
        EXPECT_EQ(weight->stringForObjectValue(amount)->utf8(), c.shown);
        EXPECT_EQ(weight->stringForObjectValue(debt)->utf8(), c.owed);
    }

    // A whole-number attribute gets a format without decimals or grouping, so 4 is shown as "4"
    // and not as "4.00".
    Ref<BXNumberFormatter> legs = numberFormatter("legs");
    ASSERT_TRUE(legs);
    EXPECT_EQ(legs->positiveFormat()->utf8(), "0");
    EXPECT_EQ(legs->negativeFormat()->utf8(), "-0");
    EXPECT_TRUE(legs->localizesFormat());
    EXPECT_EQ(legs->stringForObjectValue(BXNumber::numberWithInt(4))->utf8(), "4");
    EXPECT_NE(numberFormatter("legs").get(), legs.get());  // a new one every time

    {
        ScopedDefault dateFormat("BXDateFormatString", "%d.%m.%Y");
        Ref<BXObject> formatter = animal->defaultFormatterForKey(BXStr("birthDate"));
        auto birthDate = BXCast<BXDateFormatter>(formatter);
        ASSERT_TRUE(birthDate);
        EXPECT_EQ(birthDate->dateFormat()->utf8(), "%d.%m.%Y");
        EXPECT_TRUE(birthDate->allowsNaturalLanguage());
    }
    EXPECT_FALSE(animal->defaultFormatterForKey(BXStr("name")));
    EXPECT_FALSE(animal->defaultFormatterForKey(BXStr("nothing")));
}

}  // namespace
