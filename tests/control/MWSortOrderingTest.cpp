// MWSortOrderingTest.cpp - sort orderings: stability, several keys, nulls, case and calls by name.
#include "control/MWControl.h"

#include <gtest/gtest.h>

namespace {

// Tests sorting of keyed rows by a list of orderings, each a key with a comparison selector. Small
// helpers build the rows and the list, and sequence() reads the "seq" numbers back, so that a
// whole order is compared as one string. The numbers rise in input order, which makes stability
// visible: rows with equal names must keep rising numbers. Besides sorted copies, the tests cover
// sorting in place, calls by name, the comparisons alone and orderings as values.
Ref<BXDictionary> person(BXObject* name, int seq) {
    auto d = BXMutableDictionary::dictionary();
    // A null name leaves the key out, which differs from storing the null object. people() has
    // both kinds, in rows 7 and 5.
    if (name) d->setObject(name, "name");
    d->setObject(BXNumber::numberWithInt(seq), "seq");
    return d;
}

// The first pair is the main ordering, and later pairs matter where the earlier ones find two rows
// equal.
Ref<BXArray> orderings(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    auto array = BXMutableArray::array();
    for (const auto& [key, selector] : pairs)
        array->addObject(MWSortOrdering::sortOrderingWithKey(key, BXSelectorFromString(selector)));
    return array;
}

// The "seq" of each element, in order: "3 1 2".
std::string sequence(const BXArray* array) {
    std::string out;
    for (const Ref<BXObject>& o : *array) {
        if (!out.empty()) out += ' ';
        // Needs a "seq" value in each element, since the result is used without a test for null.
        out += valueForKey(o, "seq")->description()->utf8();
    }
    return out;
}

// Names "b", "A", "_x", "a", null, "B" with missing name as null, numbered 1 to 7.
Ref<BXArray> people() {
    return BXArray::arrayWithObjects({person(BXStr("b"), 1), person(BXStr("A"), 2), person(BXStr("_x"), 3),
                                      person(BXStr("a"), 4), person(MWNull::null(), 5), person(BXStr("B"), 6),
                                      person(nullptr, 7)});
}

TEST(MWSortOrderingTest, SortsByEachComparison) {
    struct Case {
        const char* selector;
        const char* expected;
    };
    // By code point the names run A (65), B (66), _ (95), a (97), b (98), so after the two nulls
    // come 2 6 3 4 1. In upper case a joins A and b joins B, which gives 2 4, then 1 6, then 3.
    // Descending is not the ascending result read backwards: the nulls stay 5 7 in both, because
    // ties keep their input order.
    const Case cases[] = {
        // By code point; nulls first ascending and last descending; equal values keep their order.
        {"compareAscending:", "5 7 2 6 3 4 1"},
        {"compareDescending:", "1 4 3 6 2 5 7"},
        // In upper case, as upper(column) orders: "_X" comes after the letters.
        {"compareCaseInsensitiveAscending:", "5 7 2 4 1 6 3"},
        {"compareCaseInsensitiveDescending:", "3 1 6 2 4 5 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(sequence(sortedArrayUsingKeyOrderArray(people(), orderings({{"name", c.selector}}))), c.expected);
    }
}

TEST(MWSortOrderingTest, LaterOrderingsBreakTies) {
    auto rows = BXArray::arrayWithObjects({person(BXStr("x"), 1), person(BXStr("y"), 2), person(BXStr("x"), 3),
                                           person(BXStr("y"), 4)});
    // The y rows come first, and within each name the higher number does: 4 2, then 3 1.
    EXPECT_EQ(sequence(sortedArrayUsingKeyOrderArray(rows, orderings({{"name", "compareDescending:"},
                                                                      {"seq", "compareDescending:"}}))),
              "4 2 3 1");
    // Without orderings the order stays; any registered comparison selector works too.
    EXPECT_EQ(sequence(sortedArrayUsingKeyOrderArray(rows, nullptr)), "1 2 3 4");
    EXPECT_EQ(sequence(sortedArrayUsingKeyOrderArray(rows, orderings({{"seq", "compare:"}}))), "1 2 3 4");
}

TEST(MWSortOrderingTest, EqualValuesKeepTheirOrderInLongArrays) {
    // Long enough that a sort which is stable only for short runs shows it.
    auto rows = BXMutableArray::array();
    // One run for each letter. Row i goes to run i % 3, so the runs are 0 3 ... 117, then 1 4 ...
    // 118, then 2 5 ... 119, with 40 rows each. Joined in letter order they are the stable result.
    std::string expected[3];
    for (int i = 0; i < 120; ++i) {
        rows->addObject(person(BXStr(std::string(1, "abc"[i % 3])), i));
        std::string& run = expected[i % 3];
        run += (run.empty() ? "" : " ") + std::to_string(i);
    }
    EXPECT_EQ(sequence(sortedArrayUsingKeyOrderArray(rows, orderings({{"name", "compareAscending:"}}))),
              expected[0] + " " + expected[1] + " " + expected[2]);
}

TEST(MWSortOrderingTest, SortsInPlaceAndByName) {
    auto rows = BXMutableArray::array();
    // Sorting in place needs a mutable array, so the members are put into one first.
    rows->addObjectsFromArray(people());
    sortUsingKeyOrderArray(rows, orderings({{"seq", "compareDescending:"}}));
    EXPECT_EQ(sequence(rows), "7 6 5 4 3 2 1");
    // The array is in descending order at this point, so the rising result can come just from this
    // call.
    rows->performSelector(BXSelectorFromString("sortUsingKeyOrderArray:"), {orderings({{"seq", "compareAscending:"}})});
    EXPECT_EQ(sequence(rows), "1 2 3 4 5 6 7");
    Ref<BXObject> sorted = people()->performSelector(BXSelectorFromString("sortedArrayUsingKeyOrderArray:"),
                                                     {orderings({{"name", "compareCaseInsensitiveAscending:"}})});
    EXPECT_EQ(sequence(BXCast<BXArray>(sorted)), "5 7 2 4 1 6 3");
}

TEST(MWSortOrderingTest, ComparisonsAnswerByNameOnEveryValue) {
    // Sends the selector to the left value. The null object can be the receiver because it is a
    // real object, which a null pointer is not.
    auto compare = [](BXObject* a, const char* selector, BXObject* b) {
        return BXCast<BXNumber>(a->performSelector(BXSelectorFromString(selector), {b}))->intValue();
    };
    EXPECT_EQ(compare(MWNull::null(), "compareAscending:", BXStr("a")), BXOrderedAscending);
    EXPECT_EQ(compare(BXStr("a"), "compareAscending:", MWNull::null()), BXOrderedDescending);
    // Two nulls are equal, which is what lets rows 5 and 7 keep their order in the sorts above.
    EXPECT_EQ(compare(MWNull::null(), "compareDescending:", MWNull::null()), BXOrderedSame);
    // The answer is turned round for descending: 2 is less than 3.5, so it belongs after it. An
    // int and a double are compared by value.
    EXPECT_EQ(compare(BXNumber::numberWithInt(2), "compareDescending:", BXNumber::numberWithDouble(3.5)), BXOrderedDescending);
    EXPECT_EQ(compare(BXStr("abc"), "compareCaseInsensitiveAscending:", BXStr("ABC")), BXOrderedSame);
    // b and A are compared as B and A. B is the greater, so in descending order it comes first.
    EXPECT_EQ(compare(BXStr("b"), "compareCaseInsensitiveDescending:", BXStr("A")), BXOrderedAscending);
}

TEST(MWSortOrderingTest, OrderingsAreValues) {
    Ref<MWSortOrdering> a = MWSortOrdering::sortOrderingWithKey("name", BXSelectorFromString("compareAscending:"));
    EXPECT_EQ(a->key()->utf8(), "name");
    EXPECT_EQ(a->selector(), BXSelectorFromString("compareAscending:"));
    EXPECT_EQ(a->description()->utf8(), "(name, compareAscending:)");
    // The key can be given as a C string or as a string object, and both ways must give equal
    // orderings with equal hashes.
    Ref<MWSortOrdering> b = MWSortOrdering::sortOrderingWithKey(BXStr("name"), BXSelectorFromString("compareAscending:"));
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    // The key is the same, so the selector alone makes these two orderings different.
    EXPECT_FALSE(a->isEqual(MWSortOrdering::sortOrderingWithKey("name", BXSelectorFromString("compareDescending:"))));
    try {
        // The array holds a string where an ordering is expected. It is refused with an exception
        // and not skipped or taken as a key.
        sortedArrayUsingKeyOrderArray(people(), BXArray::arrayWithStrings({"name"}));
        ADD_FAILURE() << "no exception";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
    }
}

}  // namespace
