// BXObjectTest.cpp - reference counts, the class registry and calls by name.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises object lifetime, class objects and calls by name with a small class that counts its
// destructions and a subclass that adds nothing to it. The count is a static shared by the tests,
// so those that read it set it to zero first. Operations are added to the class object under
// selector names and nothing here removes them, so each test that calls by name adds what it needs
// and can run alone or in any order.
class Counter : public BXObject {
    BX_CLASS(Counter, BXObject)
    static inline int destroyed = 0;
    ~Counter() override { ++destroyed; }
    // The bias makes the result depend on the receiver, so a call by name that reached another
    // object would give a different sum.
    int add(int a, int b) { return a + b + bias; }
    Ref<BXString> greet(BXString* name) const { return BXString::stringWithFormat("hello %@", name); }
    int bias = 0;
};
BX_DEFINE_CLASS(Counter, BXObject)

class SubCounter : public Counter {
    // Gives the subclass a class object and a registry name of its own, which the tests use to
    // tell it from Counter.
    BX_CLASS(SubCounter, Counter)
};
BX_DEFINE_CLASS(SubCounter, Counter)

TEST(BXObjectTest, RefCountsAndDestroysOnce) {
    Counter::destroyed = 0;
    {
        Ref<Counter> a = make<Counter>();
        EXPECT_EQ(a->retainCount(), 1u);
        Ref<BXObject> b = a;
        EXPECT_EQ(a->retainCount(), 2u);
        // A move hands over the count that b held: the total stays 2 and b is left null.
        Ref<BXObject> c = std::move(b);
        EXPECT_EQ(a->retainCount(), 2u);
        EXPECT_FALSE(b);
    }
    EXPECT_EQ(Counter::destroyed, 1);
}

// An observed count calls the observer after each change between 1 and 2, whichever operation
// makes it (a retain, a release, a weak load), and after no other; the object still dies at 0.
TEST(BXObjectTest, ObservedCountsReportChangesBetweenOneAndTwo) {
    // Static, so the observer lambda can use it without a capture. It outlives the test, hence the
    // clear() when the test is repeated.
    static std::vector<uint32_t> seen;
    seen.clear();
    internal::BXSetCountObserver([](const BXObject* object) noexcept { seen.push_back(object->retainCount()); });
    Counter::destroyed = 0;
    {
        Ref<Counter> a = make<Counter>();
        BXWeak<Counter> weak(a);
        internal::BXObserveCount(a, true);
        // Neither the weak reference nor switching observation on adds to the count.
        EXPECT_EQ(a->retainCount(), 1u);
        // Taking b moves the count from 1 to 2, which is reported. Taking and dropping c moves it
        // to 3 and back to 2, both silent. Dropping b reports 1, and the weak load then reports 2.
        Ref<Counter> b = a;
        Ref<Counter> c = a;
        c = nullptr;
        b = nullptr;
        Ref<Counter> loaded = weak.load();
        EXPECT_EQ(seen, (std::vector<uint32_t>{2, 1, 2}));
        loaded = nullptr;
        // Switched off before the next copy, whose moves to 2 and back must add nothing to the
        // four entries seen.
        internal::BXObserveCount(a, false);
        Ref<Counter> unobserved = a;
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 1, 2, 1}));
    EXPECT_EQ(Counter::destroyed, 1);
    {
        Ref<Counter> last = make<Counter>();
        // Still observed when its last owner goes: observing must not keep an object alive.
        internal::BXObserveCount(last, true);
    }
    EXPECT_EQ(Counter::destroyed, 2);
    // The observer is set for all observed objects, not for one, so it is taken away before other
    // tests run.
    internal::BXSetCountObserver(nullptr);
}

// An object kept for the process is never destroyed and its count no longer moves, whether it
// became immortal while counted, in its constructor (before `make` takes it) or shared.
TEST(BXObjectTest, ImmortalObjectsAreNeverCountedNorDestroyed) {
    class BornImmortal : public Counter {
    public:
        BornImmortal() { makeImmortal(); }
    };
    Counter::destroyed = 0;
    static Counter* const kept = BXKeepForProcess(make<Counter>());
    static Counter* const born = BXKeepForProcess(make<BornImmortal>());
    Ref<Counter> shared = make<Counter>();
    Ref<Counter> other = shared;
    shared->makeImmortal();
    for (Counter* object : {kept, born, shared.get()}) {
        ASSERT_TRUE(object->isImmortal());
        // Compared with its own earlier value, because the three objects needn't report the same
        // number: one of them had two owners when it became immortal.
        uint32_t count = object->retainCount();
        for (int i = 0; i < 3; ++i) Ref<Counter> taken(object);
        // Two releases against one retain: a counted object would end one lower, or be destroyed
        // on the way.
        object->release();
        object->release();
        object->retain();
        EXPECT_EQ(object->retainCount(), count);
    }
    other = nullptr;
    EXPECT_EQ(Counter::destroyed, 0);
    // leak() gives up the pointer without a release, so the Ref doesn't touch the object when it
    // goes.
    static Counter* const keepShared = shared.leak();  // reachable, for the leak checker
    (void)keepShared;
}

TEST(BXObjectTest, ClassRegistryAnswersNamesChainsAndFactories) {
    BXClass* sub = SubCounter::staticClass();
    EXPECT_EQ(BXClassFromString("SubCounter"), sub);
    EXPECT_EQ(sub->superclass(), Counter::staticClass());
    EXPECT_TRUE(sub->isSubclassOfClass(BXObject::staticClass()));
    EXPECT_EQ(sub->instanceSize(), sizeof(SubCounter));
    EXPECT_EQ(BXStringFromClass(sub)->utf8(), "SubCounter");
    EXPECT_EQ(BXClassFromString("NoSuchClass"), nullptr);
    // Creates an object from the class object alone, with no C++ type named at the call.
    Ref<BXObject> made = sub->alloc();
    EXPECT_TRUE(made->isMemberOfClass(sub));
    EXPECT_TRUE(made->isKindOfClass(Counter::staticClass()));
    EXPECT_EQ(BXClassFromString("BXMutableArray"), BXMutableArray::staticClass());
    // BXObject has a class object but can't be created through it.
    EXPECT_THROW((void)BXObject::staticClass()->alloc(), BXException);
    // A name can be defined once; "Counter" is taken already, so this throws.
    EXPECT_THROW(BXClass::define("Counter", nullptr, 8, nullptr), BXException);
}

TEST(BXObjectTest, SelectorsAreInterned) {
    BXSelector a = BXSelectorFromString("takeValue:forKey:");
    // Built at run time, this text has another address than the literal, so equality must come
    // from the characters.
    EXPECT_EQ(a, BXSelectorFromString(std::string("takeValue:") + "forKey:"));
    // One argument for each colon, two in "takeValue:forKey:".
    EXPECT_EQ(a.argumentCount(), 2u);
    EXPECT_EQ(BXStringFromSelector(a)->utf8(), "takeValue:forKey:");
    EXPECT_FALSE(BXSelectorFromString(""));
}

TEST(BXObjectTest, PerformCallsRegisteredOperationsThroughTheSuperclassChain) {
    Counter::staticClass()->addMethod("add:to:", BXMethod(&Counter::add));
    Counter::staticClass()->addMethod("greet:", BXMethod(&Counter::greet));
    // The operations were added to Counter, so a SubCounter finds them only if the lookup climbs
    // to the superclass.
    auto sub = make<SubCounter>();
    sub->bias = 1;
    BXSelector add = BXSelectorFromString("add:to:");
    ASSERT_TRUE(sub->respondsToSelector(add));
    // Number objects are turned into the int parameters and the int result into a number object: 2
    // + 3 with a bias of 1 gives 6.
    Ref<BXObject> sum = sub->performSelector(add, {BXNumber::numberWithInt(2), BXNumber::numberWithInt(3)});
    EXPECT_EQ(BXCast<BXNumber>(sum)->intValue(), 6);
    Ref<BXObject> greeting = sub->performSelector(BXSelectorFromString("greet:"), {BXStr("you")});
    EXPECT_TRUE(greeting->isEqual(BXStr("hello you")));

    EXPECT_FALSE(sub->respondsToSelector(BXSelectorFromString("fly")));
    EXPECT_THROW(sub->performSelector(BXSelectorFromString("fly")), BXException);
    EXPECT_THROW(sub->performSelector(add, {BXNumber::numberWithInt(2)}), BXException);   // wrong count
    EXPECT_THROW(sub->performSelector(add, {BXStr("x"), BXNumber::numberWithInt(2)}), BXException);  // wrong class
}

// One object of Counter gets a class of its own below Counter (as the Java bridge gives objects of
// Java subclasses): calls by name find that class's operations, other objects keep Counter's.
TEST(BXObjectTest, AReplacedClassServesOneObjectUntilItIsDestroyed) {
    // Static, because defining the same class name again would throw when the test is repeated.
    static BXClass* const own = [] {
        // The size is that of Counter, since the object was allocated as one before its class is
        // replaced.
        BXClass* cls = BXClass::define("BXObjectTest.OwnCounter", Counter::staticClass(), sizeof(Counter), nullptr);
        cls->addMethod("greet:", BXFunction([](Counter*, BXString*) { return BXStr("overridden"); }));
        return cls;
    }();
    Counter::staticClass()->addMethod("greet:", BXMethod(&Counter::greet));
    auto replaced = make<Counter>();
    auto plain = make<Counter>();
    internal::BXReplaceClass(replaced, own);
    EXPECT_EQ(replaced->classObject(), own);
    EXPECT_TRUE(replaced->isKindOfClass(Counter::staticClass()));
    BXSelector greet = BXSelectorFromString("greet:");
    EXPECT_TRUE(replaced->performSelector(greet, {BXStr("x")})->isEqual(BXStr("overridden")));
    EXPECT_TRUE(plain->performSelector(greet, {BXStr("x")})->isEqual(BXStr("hello x")));
    // The superclass of Counter is BXObject, which isn't below the object's present class, so the
    // replacement is refused.
    EXPECT_THROW(internal::BXReplaceClass(plain, SubCounter::staticClass()->superclass()->superclass()), BXException);
    replaced = nullptr;
    // A new object, perhaps at the same address, has its own class again.
    auto next = make<Counter>();
    EXPECT_EQ(next->classObject(), Counter::staticClass());
}

TEST(BXObjectTest, ExceptionsCarryNameReasonAndUserInfo) {
    auto info = BXDictionary::dictionaryWithPairs({{BXStr("k"), BXStr("v")}});
    try {
        BXException::raiseWithReason(BXInvalidArgumentException, "bad", info);
        FAIL();
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
        EXPECT_STREQ(e.what(), "bad");
        EXPECT_TRUE(e.userInfo()->objectForKey("k")->isEqual(BXStr("v")));
        Ref<BXException> kept = e.copyException();
        // The copy has a count of its own, so it can be kept after the handler ends and raised
        // again later.
        EXPECT_EQ(kept->retainCount(), 1u);
        EXPECT_THROW(kept->raise(), BXException);
    }
    try {
        // %@ takes an object and inserts its text, beside the usual C conversions.
        BXException::raise(BXParseErrorException, "%s: line %d of %@", "read", 7, BXStr("f.plist"));
    } catch (const BXException& e) {
        EXPECT_EQ(e.reason()->utf8(), "read: line 7 of f.plist");
        EXPECT_TRUE(e.name()->isEqualToString("BXParseErrorException"));
    }
}

TEST(BXObjectTest, ConstantsAreStableStrings) {
    BXString* a = BXInvalidArgumentException;
    // The implicit conversion and get() must give the same pointer, so code may compare these
    // constants by identity.
    BXString* b = BXInvalidArgumentException.get();
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->isEqualToString("BXInvalidArgumentException"));
}

}  // namespace

namespace {

TEST(BXObjectTest, RefOfDerivedAssignsToRefOfBase) {
    Ref<BXObject> base;
    Ref<BXString> derived = BXStr("x");
    base = derived;
    EXPECT_EQ(derived->retainCount(), 2u);
    // Assigning another object releases "x", which falls back from 2 to 1.
    base = BXStr("y");
    EXPECT_EQ(derived->retainCount(), 1u);
    // The move takes over the count derived held, so "x" stays at 1, and "y" loses its owner.
    base = std::move(derived);
    EXPECT_FALSE(derived);
    EXPECT_EQ(base->retainCount(), 1u);
}

}  // namespace
