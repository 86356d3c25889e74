// MWControlSupportTest.cpp - abstract operations, the process-wide lock and the coordinator's user info.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// An abstract class for the tests below: its one operation has a body that only reports the
// missing override, so it can be made and called like any other object.
class Abstract : public BXObject {
    BX_CLASS(Abstract, BXObject)
    virtual Ref<BXString> answer() {
        // The function returns a Ref but has no return statement, so this call must not come back:
        // it raises, and reasonOf catches the exception.
        internal::MWRequestConcreteImplementation(this, "answer", Abstract::staticClass());
    }
};
BX_DEFINE_CLASS_NAMED(Abstract, BXObject, "MWControlSupportTestAbstract")

class Concrete : public Abstract {
    // Overrides nothing on purpose, so that answer() runs the inherited body with a receiver of
    // another class than the one that declares the operation.
    BX_CLASS(Concrete, Abstract)
};
BX_DEFINE_CLASS_NAMED(Concrete, Abstract, "MWControlSupportTestConcrete")

std::string reasonOf(Abstract* object) {
    try {
        object->answer();
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInternalInconsistencyException));
        return e.reason()->utf8();
    }
    ADD_FAILURE() << "no exception";
    return "";
}

TEST(MWControlSupportTest, AbstractOperationNamesOperationReceiverAndClasses) {
    auto concrete = make<Concrete>();
    std::string reason = reasonOf(concrete);
    // rfind with position 0 can match only at the very start, so 0 means the reason begins with
    // this text. The address after 0x differs from run to run and is left out.
    EXPECT_EQ(reason.rfind("answer -- MWControlSupportTestConcrete 0x", 0), 0u) << reason;
    EXPECT_NE(reason.find("class \"MWControlSupportTestConcrete\" must implement this operation of its abstract "
                          "superclass \"MWControlSupportTestAbstract\""),
              std::string::npos)
        << reason;
    auto abstract = make<Abstract>();
    EXPECT_NE(reasonOf(abstract).find("abstract in \"MWControlSupportTestAbstract\""), std::string::npos);
}

TEST(MWControlSupportTest, GlobalLockIsOneRecursiveLock) {
    internal::MWInitGlobalRetainLock();
    std::recursive_mutex& lock = internal::MWGlobalRetainLock();
    EXPECT_EQ(&lock, &internal::MWGlobalRetainLock());
    std::lock_guard outer(lock);
    std::lock_guard inner(internal::MWGlobalRetainLock());  // the same thread may take it again
    // Starts as true, so the expectation below fails unless the other thread really stored false.
    bool taken = true;
    // try_lock, not lock: this thread keeps the lock while it waits in join, so a blocking lock
    // would never return.
    std::thread([&taken] { taken = internal::MWGlobalRetainLock().try_lock(); }).join();
    EXPECT_FALSE(taken);
}

TEST(MWControlSupportTest, CoordinatorKeepsACopyOfItsUserInfo) {
    auto coordinator = make<MWObjectStoreCoordinator>();
    EXPECT_EQ(coordinator->userInfo(), nullptr);
    auto info = BXMutableDictionary::dictionary();
    info->setObject(BXStr("group"), "MWModelGroup");
    coordinator->setUserInfo(info);
    // Added after the dictionary was handed over; the count of 1 below shows that the coordinator
    // does not see it.
    info->setObject(BXStr("later"), "other");
    ASSERT_TRUE(coordinator->userInfo());
    EXPECT_EQ(coordinator->userInfo()->count(), 1u);
    EXPECT_EQ(coordinator->userInfo()->objectForKey("MWModelGroup")->description()->utf8(), "group");
    coordinator->performSelector(BXSelectorFromString("setUserInfo:"), {nullptr});
    EXPECT_EQ(coordinator->performSelector(BXSelectorFromString("userInfo")), nullptr);
    EXPECT_TRUE(BXClassFromString("MWObjectStoreCoordinator")->canAlloc());
}

}  // namespace
