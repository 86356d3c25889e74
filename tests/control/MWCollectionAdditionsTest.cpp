// MWCollectionAdditionsTest.cpp - the array, dictionary and relationship-path helpers.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A named element, as attributes and relationships are, answering "name" by name too.
class Named : public BXObject {
    BX_CLASS(Named, BXObject)
    explicit Named(std::string_view name) : _name(BXStr(name)) {}
    // Lends the pointer without a new reference, so it is good only as long as the element lives.
    BXString* name() const { return _name.get(); }

private:
    Ref<BXString> _name;
};
// The run time knows classes by name, so this one is registered under a longer name than the very
// common "Named".
BX_DEFINE_CLASS_NAMED(Named, BXObject, "MWCollectionAdditionsTestNamed")

Ref<BXArray> namedSorted(std::initializer_list<std::string_view> names) {
    // The method is added to the class once per process, however often arrays are built. The
    // searches that are given no name function need it, since they ask each element for "name" by
    // selector.
    static bool registered = false;
    if (!registered) Named::staticClass()->addMethod("name", BXMethod(&Named::name));
    registered = true;
    // Nothing is sorted here. The names are kept in the order given, so the caller must pass them
    // sorted or the binary search may miss elements.
    auto array = BXMutableArray::array();
    for (auto n : names) array->addObject(make<Named>(n));
    return array;
}

TEST(MWCollectionAdditionsTest, BinarySearchByName) {
    // Capitals come before small letters, so "Zeta" (Z is 90) stands before "age" (a is 97).
    auto array = namedSorted({"Zeta", "age", "name", "salary", "zip"});  // code-point order
    auto nameOf = [](const BXObject* o) -> Ref<BXString> { return static_cast<const Named*>(o)->name(); };
    // Searching for each element in turn covers both ends, the middle and both halves of the
    // array.
    for (size_t i = 0; i < array->count(); ++i) {
        auto element = static_cast<Named*>(array->objectAtIndex(i));
        EXPECT_EQ(internal::objectInSortedArrayWithName(array, element->name()->view(), nameOf), element);
        EXPECT_EQ(internal::objectInSortedArrayWithName(array, element->name()->view()), element);  // "name" by name
    }
    // The empty string and "Age" sort before the first element, "b" falls between "age" and
    // "name", and "zz" comes after "zip". "Age" also shows that case counts.
    for (std::string_view missing : {"", "Age", "b", "zz"})
        EXPECT_EQ(internal::objectInSortedArrayWithName(array, missing, nameOf), nullptr) << missing;
    EXPECT_EQ(internal::objectInSortedArrayWithName(nullptr, "age", nameOf), nullptr);
    EXPECT_EQ(array->performSelector(BXSelectorFromString("_objectInSortedArrayWithName:"), {BXStr("salary")}),
              array->objectAtIndex(3));
}

TEST(MWCollectionAdditionsTest, IdenticalObjectsInAnyOrder) {
    auto a = BXStr("a");
    auto b = BXStr("b");
    auto otherA = BXStr("a");  // equal, not identical
    struct Case {
        std::vector<BXObject*> left;
        std::vector<BXObject*> right;
        bool identical;
    };
    // Elements are compared by pointer and counted. In the fourth case both arrays have two
    // elements and each one on the left occurs on the right, yet the answer is false because a is
    // there twice on one side and once on the other.
    const std::vector<Case> cases = {
        {{a, b}, {b, a}, true},
        {{}, {}, true},
        {{a}, {otherA}, false},
        {{a, a}, {a, b}, false},
        {{a, b}, {a}, false},
    };
    auto arrayOf = [](const std::vector<BXObject*>& objects) {
        auto array = BXMutableArray::array();
        for (auto o : objects) array->addObject(o);
        return array;
    };
    for (const auto& c : cases) {
        // Asked both ways round, since the answer must not depend on which array comes first.
        EXPECT_EQ(internal::containsIdenticalObjectsInArray(arrayOf(c.left), arrayOf(c.right)), c.identical);
        EXPECT_EQ(internal::containsIdenticalObjectsInArray(arrayOf(c.right), arrayOf(c.left)), c.identical);
    }
    // A null array counts as an empty one.
    EXPECT_TRUE(internal::containsIdenticalObjectsInArray(nullptr, BXArray::array()));
}

TEST(MWCollectionAdditionsTest, TranslatesKeysAllAtOnce) {
    auto d = BXMutableDictionary::dictionary();
    d->setObject(BXStr("1"), "a");
    d->setObject(BXStr("2"), "b");
    d->setObject(BXStr("3"), "kept");
    // The values are taken out before any is stored under its new key. Moving them one by one
    // would put "1" over the "2" under "b" and lose it. "missing" has no value, so "c" is not
    // created, and the count stays at three.
    translateFromKeys(d, BXArray::arrayWithStrings({"a", "b", "missing"}), BXArray::arrayWithStrings({"b", "a", "c"}));
    EXPECT_EQ(d->count(), 3u);
    EXPECT_EQ(d->objectForKey("a")->description()->utf8(), "2");  // swapped
    EXPECT_EQ(d->objectForKey("b")->description()->utf8(), "1");
    EXPECT_EQ(d->objectForKey("c"), nullptr);
    EXPECT_EQ(d->objectForKey("kept")->description()->utf8(), "3");

    // This dictionary is built for a fixed set of keys, here only deptID. Translating to "id", a
    // key outside that set, must still work and must leave nothing under the old key.
    auto row = internal::MWMutableKnownKeyDictionary::newWithInitializer(
        internal::MWMutableKnownKeyDictionary::initializerFromKeyArray(BXArray::arrayWithStrings({"deptID"})));
    row->setObject(BXStr("7"), "deptID");
    row->performSelector(BXSelectorFromString("translateFromKeys:toKeys:"),
                         {BXArray::arrayWithStrings({"deptID"}), BXArray::arrayWithStrings({"id"})});
    EXPECT_EQ(row->count(), 1u);
    EXPECT_EQ(row->objectForKey("id")->description()->utf8(), "7");

    try {
        // One old key and no new one: keys are paired by position, so arrays of unequal length are
        // refused.
        translateFromKeys(d, BXArray::arrayWithStrings({"a"}), BXArray::array());
        ADD_FAILURE() << "no exception for arrays of different lengths";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
    }
}

TEST(MWCollectionAdditionsTest, RelationshipPathPieces) {
    struct Case {
        const char* path;
        bool multiHop;
        const char* first;
        const char* withoutLast;
    };
    // A path with one component has nothing left once its last is deleted, so the result is the
    // empty string. From "a.b.c" only "c" goes, which leaves "a.b".
    const Case cases[] = {
        {"toDept", false, "toDept", ""},
        {"toDept.toLocation", true, "toDept", "toDept"},
        {"a.b.c", true, "a", "a.b"},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        auto path = BXStr(c.path);
        EXPECT_EQ(relationshipPathIsMultiHop(path), c.multiHop) << c.path;
        EXPECT_EQ(firstComponentFromRelationshipPath(path)->utf8(), c.first) << c.path;
        EXPECT_EQ(relationshipPathByDeletingLastComponent(path)->utf8(), c.withoutLast) << c.path;
    }
    // A null path is not multi-hop, and deleting its last component gives null, unlike the empty
    // path above, which gives an empty string.
    EXPECT_FALSE(relationshipPathIsMultiHop(nullptr));
    EXPECT_EQ(relationshipPathByDeletingLastComponent(nullptr), nullptr);
    EXPECT_EQ(BXStr("a.b")->performSelector(BXSelectorFromString("relationshipPathByDeletingLastComponent"))->description()->utf8(), "a");
}

}  // namespace
