// MWFetchSpecificationTest.cpp - fetch specifications: defaults, setters, copies and by-name access.
#include "control/MWControl.h"

#include <gtest/gtest.h>

namespace {

TEST(MWFetchSpecificationTest, DefaultsAndSetters) {
    Ref<MWQualifier> q = MWQualifier::qualifierWithQualifierFormat("salary > 5000");
    auto orderings = BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("name", BXSelectorFromString("compareAscending:")));
    Ref<MWFetchSpecification> f = MWFetchSpecification::fetchSpecificationWithEntityName(BXStr("Employee"), q, orderings);
    EXPECT_EQ(f->entityName()->utf8(), "Employee");
    // The qualifier is compared by identity, as the very object passed in, while the orderings
    // need only be equal.
    EXPECT_EQ(f->qualifier(), q.get());
    EXPECT_TRUE(f->sortOrderings()->isEqual(orderings));
    EXPECT_TRUE(f->isDeep());
    // Joined with || so that a single flag that starts out true fails the check.
    EXPECT_FALSE(f->usesDistinct() || f->locksObjects() || f->refreshesRefetchedObjects() || f->promptsAfterFetchLimit());
    EXPECT_EQ(f->fetchLimit(), 0u);
    // Without hints the getter still returns a dictionary, an empty one, so callers can look up
    // keys without a null check.
    ASSERT_TRUE(f->hints());
    EXPECT_TRUE(f->hints()->isEmpty());
    // Only the entity, qualifier and orderings appear, since options still at their defaults are
    // left out of the description.
    EXPECT_EQ(f->description()->utf8(),
              "MWFetchSpecification(entity Employee, qualifier \"salary > 5000\", orderings (name, compareAscending:))");

    f->setIsDeep(false);
    f->setUsesDistinct(true);
    f->setLocksObjects(true);
    f->setRefreshesRefetchedObjects(true);
    f->setFetchLimit(10);
    f->setPromptsAfterFetchLimit(true);
    auto hints = BXMutableDictionary::dictionary();
    hints->setObject(BXArray::arrayWithStrings({"department"}), "MWPrefetchingRelationshipHintKey");
    f->setHints(hints);
    hints->removeAllObjects();  // the fetch specification keeps its own copy
    EXPECT_EQ(f->hints()->count(), 1u);
    // Options moved off their defaults now appear in a fixed order, and hints show by key without
    // their values. The exact text matters because the copy test below compares descriptions.
    EXPECT_EQ(f->description()->utf8(),
              "MWFetchSpecification(entity Employee, qualifier \"salary > 5000\", orderings (name, compareAscending:), "
              "limit 10, distinct, not deep, locks, refreshes, prompts, hints MWPrefetchingRelationshipHintKey)");
    // Passing null clears the hints back to an empty dictionary, so the getter does not start
    // returning null.
    f->setHints(nullptr);
    EXPECT_TRUE(f->hints()->isEmpty());

    // Written as try and catch because the name of the exception is checked too, which
    // EXPECT_THROW cannot do. Strings are refused where sort orderings are expected, and
    // ADD_FAILURE is reached if the setter accepts them.
    try {
        f->setSortOrderings(BXArray::arrayWithStrings({"name"}));
        ADD_FAILURE() << "no exception";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
    }
}

TEST(MWFetchSpecificationTest, CopiesAreIndependent) {
    // Orderings given in a mutable array that the caller changes afterwards.
    auto orderings = BXMutableArray::array();
    orderings->addObject(MWSortOrdering::sortOrderingWithKey("name", BXSelectorFromString("compareAscending:")));
    Ref<MWFetchSpecification> f = MWFetchSpecification::fetchSpecificationWithEntityName("Employee", nullptr, orderings);
    // Orderings come in by two routes, the factory for `f` and the setter for this one, and both
    // must take their own copy of the caller's array.
    Ref<MWFetchSpecification> set = MWFetchSpecification::fetchSpecificationWithEntityName("Employee");
    set->setSortOrderings(orderings);
    // Every flag away from its default, so that a copy that drops one shows it.
    f->setFetchLimit(5);
    f->setUsesDistinct(true);
    f->setIsDeep(false);
    f->setLocksObjects(true);
    f->setRefreshesRefetchedObjects(true);
    f->setPromptsAfterFetchLimit(true);
    // A mutable array inside the hints: copying just the dictionary would still share this array
    // with the caller.
    auto prefetched = BXMutableArray::array();
    prefetched->addObject(BXStr("department"));
    f->setHints(BXDictionary::dictionaryWithPairs({{BXStr("MWFetchLimitHintKey"), BXNumber::numberWithInt(5)},
                                                   {BXStr("MWPrefetchingRelationshipHintKey"), prefetched}}));
    // The copy is made before the caller's arrays change, so the checks below cover the original
    // and the copy alike.
    Ref<MWFetchSpecification> copy(BXCast<MWFetchSpecification>(f->copy()));
    ASSERT_TRUE(copy);
    // Taken while everything is as first set, and used to the end of the test as the reference for
    // both `f` and its copy.
    const std::string described = f->description()->utf8();
    // Mutable orderings and hint values changed by the caller afterwards change no specification.
    prefetched->addObject(BXStr("projects"));
    orderings->removeAllObjects();
    // `set` is left out because it was given no hints. A shared array would read
    // "department,projects" here.
    for (const MWFetchSpecification* spec : {f.get(), copy.get()}) {
        auto kept = BXCast<BXArray>(spec->hints()->objectForKey("MWPrefetchingRelationshipHintKey"));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->componentsJoinedByString(",")->utf8(), "department");
    }
    for (const MWFetchSpecification* spec : {f.get(), copy.get(), set.get()}) {
        ASSERT_TRUE(spec->sortOrderings());
        // The caller's array is empty by now, so a specification that shared it would count 0
        // instead of 1.
        EXPECT_EQ(spec->sortOrderings()->count(), 1u) << spec->description()->utf8();
    }
    EXPECT_NE(copy.get(), f.get());
    EXPECT_TRUE(copy->isEqual(f));
    EXPECT_EQ(copy->description()->utf8(), described);

    // A copy with any one field changed is another specification.
    const std::pair<const char*, void (*)(MWFetchSpecification*)> changes[] = {
        {"limit", [](MWFetchSpecification* s) { s->setFetchLimit(6); }},
        {"distinct", [](MWFetchSpecification* s) { s->setUsesDistinct(false); }},
        {"deep", [](MWFetchSpecification* s) { s->setIsDeep(true); }},
        {"locks", [](MWFetchSpecification* s) { s->setLocksObjects(false); }},
        {"refreshes", [](MWFetchSpecification* s) { s->setRefreshesRefetchedObjects(false); }},
        {"prompts", [](MWFetchSpecification* s) { s->setPromptsAfterFetchLimit(false); }},
        {"orderings", [](MWFetchSpecification* s) { s->setSortOrderings(nullptr); }},
        {"hints", [](MWFetchSpecification* s) { s->setHints(nullptr); }},
    };
    // Each round starts from a new copy of `f`, so exactly one field differs when equality is
    // tested. The description check shows that changing the copy does not reach back into the
    // original.
    for (const auto& [what, change] : changes) {
        Ref<MWFetchSpecification> other(BXCast<MWFetchSpecification>(f->copy()));
        ASSERT_TRUE(other);
        change(other);
        EXPECT_FALSE(other->isEqual(f)) << what;
        EXPECT_EQ(f->description()->utf8(), described) << what;
    }

    // The entity name and qualifier, which the table leaves out, are tested in the other
    // direction: the original changes and the copy must keep "Employee" and its null qualifier.
    f->setEntityName(BXStr("Department"));
    f->setQualifier(MWQualifier::qualifierWithQualifierFormat("name = 'x'"));
    EXPECT_EQ(copy->entityName()->utf8(), "Employee");
    EXPECT_FALSE(copy->qualifier());
    EXPECT_EQ(copy->description()->utf8(), described);
    EXPECT_FALSE(copy->isEqual(f));
}

TEST(MWFetchSpecificationTest, AnswersByName) {
    // Created from the class name alone, without the factory, so what is not set below must come
    // from the object's own defaults.
    Ref<BXObject> f = BXClassFromString("MWFetchSpecification")->alloc();
    f->performSelector(BXSelectorFromString("setEntityName:"), {BXStr("Employee")});
    // Arguments travel as objects, so booleans and integers go in wrapped as BXNumber, and the
    // getters' results come back wrapped in the same way.
    f->performSelector(BXSelectorFromString("setLocksObjects:"), {BXNumber::numberWithBool(true)});
    f->performSelector(BXSelectorFromString("setFetchLimit:"), {BXNumber::numberWithInt(3)});
    EXPECT_EQ(f->performSelector(BXSelectorFromString("entityName"))->description()->utf8(), "Employee");
    EXPECT_TRUE(BXCast<BXNumber>(f->performSelector(BXSelectorFromString("locksObjects")))->boolValue());
    // Never set here, so true shows that the default holds for an object made by alloc() as well.
    EXPECT_TRUE(BXCast<BXNumber>(f->performSelector(BXSelectorFromString("isDeep")))->boolValue());
    EXPECT_EQ(BXCast<BXNumber>(f->performSelector(BXSelectorFromString("fetchLimit")))->intValue(), 3);
}

}  // namespace
