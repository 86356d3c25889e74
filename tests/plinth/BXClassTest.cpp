// BXClassTest.cpp - the class registry: operations by name along the superclass chain, observers.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The class registry and the operation tables last as long as the process, so a test that adds
// to them takes names no earlier run of it took.
std::string freshName(std::string_view stem) {
    static int runs = 0;
    return std::string(stem) + std::to_string(++runs);
}

class Base : public BXObject {
    BX_CLASS(Base, BXObject)
    virtual int kind() const { return 1; }
};
BX_DEFINE_CLASS(Base, BXObject)

class Derived : public Base {
    BX_CLASS(Derived, Base)
    int kind() const override { return 2; }
};
BX_DEFINE_CLASS(Derived, Base)

class Abstract : public BXObject {
    BX_CLASS(Abstract, BXObject)
    virtual void must() = 0;
};
BX_DEFINE_CLASS(Abstract, BXObject)

TEST(BXClassTest, OperationsFollowTheSuperclassChainAndSubclassesOverride) {
    BXSelector name = BXSelectorFromString(freshName("registryTestName"));
    Base::staticClass()->addMethod(name, BXFunction([](Base*) { return BXStr("base"); }));
    auto derived = make<Derived>();
    EXPECT_EQ(BXCast<BXString>(derived->performSelector(name))->utf8(), "base");
    Derived::staticClass()->addMethod(name, BXFunction([](Derived*) { return BXStr("derived"); }));
    EXPECT_EQ(BXCast<BXString>(derived->performSelector(name))->utf8(), "derived");
    EXPECT_EQ(BXCast<BXString>(make<Base>()->performSelector(name))->utf8(), "base");
    EXPECT_FALSE(BXObject::staticClass()->instancesRespondToSelector(name));
    EXPECT_FALSE(derived->respondsToSelector(BXSelector()));

    BXSelector factory = BXSelectorFromString(freshName("registryTestFactory"));
    Base::staticClass()->addClassMethod(factory, [](BXObject*, BXArguments) -> Ref<BXObject> { return make<Base>(); });
    EXPECT_TRUE(Derived::staticClass()->classMethodForSelector(factory));
    EXPECT_FALSE(Derived::staticClass()->methodForSelector(factory));  // class and instance tables are apart
}

TEST(BXClassTest, AllocationMakesInstancesOfTheNamedClass) {
    Derived::staticClass();  // registers it, as a library's registration function would
    Ref<BXObject> made = BXClassFromString("Derived")->alloc();
    ASSERT_TRUE(made);
    EXPECT_EQ(BXCast<Base>(made)->kind(), 2);
    EXPECT_EQ(made->retainCount(), 1u);
    EXPECT_FALSE(Abstract::staticClass()->canAlloc());
    EXPECT_THROW((void)Abstract::staticClass()->alloc(), BXException);
    EXPECT_EQ(BXClassFromString(static_cast<const BXString*>(nullptr)), nullptr);
    EXPECT_EQ(BXClassFromString(BXStr("Base")), Base::staticClass());
    EXPECT_FALSE(BXStringFromClass(nullptr));
}

TEST(BXClassTest, AClassDefinedBelowMakesItsSuperclasssInstancesOfItself) {
    BXClass* below = BXClass::defineBelow(freshName("BelowDerived"), Derived::staticClass());
    BXClass* further = BXClass::defineBelow(freshName("BelowBelow"), below);
    for (BXClass* cls : {below, further}) {
        EXPECT_TRUE(cls->canAlloc());
        Ref<BXObject> made = cls->alloc();
        EXPECT_EQ(made->classObject(), cls);
        EXPECT_EQ(BXCast<Base>(made)->kind(), 2);  // a Derived underneath
    }
    EXPECT_FALSE(BXClass::defineBelow(freshName("BelowAbstract"), Abstract::staticClass())->canAlloc());
}

TEST(BXClassTest, ObserversSeeClassesRegisteredLater) {
    // Observers stay registered for the life of the process, so this one is added once and keeps
    // its own list.
    static std::vector<std::string> seen;
    [[maybe_unused]] static const bool observing = [] {
        BXAddClassRegistrationObserver([](BXClass* cls) {
            if (cls->name().starts_with("ObservedTest")) seen.push_back(cls->name());
        });
        return true;
    }();
    seen.clear();
    const std::string name = freshName("ObservedTestClass");
    BXClass* cls = BXClass::define(name, Base::staticClass(), sizeof(Base), nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{name});
    EXPECT_TRUE(cls->isSubclassOfClass(BXObject::staticClass()));
    EXPECT_FALSE(Base::staticClass()->isSubclassOfClass(cls));
    EXPECT_THROW(BXClass::define(name, nullptr, 8, nullptr), BXException);
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
