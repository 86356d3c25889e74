// MWFetchSpecificationTest.cpp - fetch specifications: defaults, setters, copies and by-name access.
#include "control/MWControl.h"

#include <gtest/gtest.h>

namespace {

TEST(MWFetchSpecificationTest, DefaultsAndSetters) {
    Ref<MWQualifier> q = MWQualifier::qualifierWithQualifierFormat("salary > 5000");
    auto orderings = BXArray::arrayWithObject(MWSortOrdering::sortOrderingWithKey("name", BXSelectorFromString("compareAscending:")));
    Ref<MWFetchSpecification> f = MWFetchSpecification::fetchSpecificationWithEntityName(BXStr("Employee"), q, orderings);
    EXPECT_EQ(f->entityName()->utf8(), "Employee");
    EXPECT_EQ(f->qualifier(), q.get());
    EXPECT_TRUE(f->sortOrderings()->isEqual(orderings));
    EXPECT_TRUE(f->isDeep());
    EXPECT_FALSE(f->usesDistinct() || f->locksObjects() || f->refreshesRefetchedObjects() || f->promptsAfterFetchLimit());
    EXPECT_EQ(f->fetchLimit(), 0u);
    ASSERT_TRUE(f->hints());
    EXPECT_TRUE(f->hints()->isEmpty());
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
    EXPECT_EQ(f->description()->utf8(),
              "MWFetchSpecification(entity Employee, qualifier \"salary > 5000\", orderings (name, compareAscending:), "
              "limit 10, distinct, not deep, locks, refreshes, prompts, hints MWPrefetchingRelationshipHintKey)");
    f->setHints(nullptr);
    EXPECT_TRUE(f->hints()->isEmpty());

    try {
        f->setSortOrderings(BXArray::arrayWithStrings({"name"}));
        ADD_FAILURE() << "no exception";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
    }
}

TEST(MWFetchSpecificationTest, CopiesAreIndependent) {
    Ref<MWFetchSpecification> f = MWFetchSpecification::fetchSpecificationWithEntityName("Employee");
    f->setFetchLimit(5);
    auto prefetched = BXMutableArray::array();
    prefetched->addObject(BXStr("department"));
    f->setHints(BXDictionary::dictionaryWithPairs({{BXStr("MWFetchLimitHintKey"), BXNumber::numberWithInt(5)},
                                                   {BXStr("MWPrefetchingRelationshipHintKey"), prefetched}}));
    Ref<MWFetchSpecification> copy(BXCast<MWFetchSpecification>(f->copy()));
    // A mutable hint value changed by the caller afterwards changes neither specification.
    prefetched->addObject(BXStr("projects"));
    for (const MWFetchSpecification* spec : {f.get(), copy.get()}) {
        auto kept = BXCast<BXArray>(spec->hints()->objectForKey("MWPrefetchingRelationshipHintKey"));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->componentsJoinedByString(",")->utf8(), "department");
    }
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), f.get());
    EXPECT_TRUE(copy->isEqual(f));
    f->setEntityName(BXStr("Department"));
    f->setQualifier(MWQualifier::qualifierWithQualifierFormat("name = 'x'"));
    f->setFetchLimit(0);
    f->setIsDeep(false);
    EXPECT_EQ(copy->entityName()->utf8(), "Employee");
    EXPECT_FALSE(copy->qualifier());
    EXPECT_EQ(copy->fetchLimit(), 5u);
    EXPECT_TRUE(copy->isDeep());
    EXPECT_EQ(copy->hints()->count(), 2u);
    EXPECT_FALSE(copy->isEqual(f));
}

TEST(MWFetchSpecificationTest, AnswersByName) {
    Ref<BXObject> f = BXClassFromString("MWFetchSpecification")->alloc();
    f->performSelector(BXSelectorFromString("setEntityName:"), {BXStr("Employee")});
    f->performSelector(BXSelectorFromString("setLocksObjects:"), {BXNumber::numberWithBool(true)});
    f->performSelector(BXSelectorFromString("setFetchLimit:"), {BXNumber::numberWithInt(3)});
    EXPECT_EQ(f->performSelector(BXSelectorFromString("entityName"))->description()->utf8(), "Employee");
    EXPECT_TRUE(BXCast<BXNumber>(f->performSelector(BXSelectorFromString("locksObjects")))->boolValue());
    EXPECT_TRUE(BXCast<BXNumber>(f->performSelector(BXSelectorFromString("isDeep")))->boolValue());
    EXPECT_EQ(BXCast<BXNumber>(f->performSelector(BXSelectorFromString("fetchLimit")))->intValue(), 3);
}

}  // namespace
