// The stub frame's slots and value conversions that need no JVM: booleans, ints and 16-bit
// values, pointer-wide slots, and how far a class-method stub advances the block.
#include "frame/BXJavaStubFrame.h"

#include "plinth/BXMethod.h"

#include <gtest/gtest.h>

namespace {

static_assert(sizeof(BXJavaSlot) == sizeof(void*), "a slot holds a pointer");

TEST(BXJavaStubFrameTest, SlotsHoldFullPointers) {
    auto handle = reinterpret_cast<jobject>(static_cast<uintptr_t>(0x7ffd12345678));
    EXPECT_EQ(frame::fromSlot<jobject>(frame::slot(handle)), handle);
}

TEST(BXJavaStubFrameTest, ScalarResultsAndArgumentsKeepTheirKindsWidth) {
    struct Case {
        char kind;
        long long native;
        BXJavaSlot slot;
    };
    // Booleans are 1 or 0 whatever the native number, never its low byte.
    const Case results[] = {
        {'Z', 0, 0}, {'Z', 1, 1}, {'Z', 256, 1}, {'Z', -1, 1},
        {'I', -7, -7}, {'I', (1LL << 32) + 5, 5},
        {'H', -2, -2}, {'H', 0x18000, -32768},
    };
    for (const Case& c : results)
        EXPECT_EQ(frame::result(c.kind, BXNumber::numberWithLongLong(c.native)), c.slot) << c.kind << " " << c.native;
    EXPECT_EQ(frame::result('Z', nullptr), 0);

    // A boolean argument is its slot's low byte; a 16-bit argument is a Java char.
    const Case arguments[] = {
        {'Z', 0, 0x100}, {'Z', 1, 0x1}, {'Z', 1, 0x2},
        {'I', -1, static_cast<BXJavaSlot>(0xffffffff)}, {'H', 65535, 0xffff}, {'S', -1, 0xffff},
    };
    for (const Case& c : arguments) {
        Ref<BXObject> converted = frame::argument(c.kind, c.slot);
        auto number = BXCast<BXNumber>(converted);
        ASSERT_TRUE(number) << c.kind;
        if (c.kind == 'Z') EXPECT_EQ(number->boolValue(), c.native != 0) << c.slot;
        else EXPECT_EQ(number->longLongValue(), c.native) << c.kind;
    }
}

BXClass* stubTestClass() {
    static BXClass* const cls = [] {
        BXClass* made = BXClass::define("BXJavaStubFrameTestClass", BXObject::staticClass(), sizeof(BXObject), nullptr);
        made->addClassMethod(BXSelectorFromString("answer:"), BXClassFunction(+[](int n) { return n * 256; }));
        made->addClassMethod(BXSelectorFromString("touch:"), BXClassFunction(+[](int) {}));
        return made;
    }();
    return cls;
}

TEST(BXJavaStubFrameTest, ClassStubsWriteSlotZeroAndAdvanceByTheirResultSlots) {
    frame::ClassState<2> state;
    state.nativeClass = stubTestClass();
    const char* const operations[] = {"answer:", "touch:"};
    frame::internSelectors(state, operations);
    const frame::Method answer{"tarn.test.Stub", "answer", 0};
    const frame::Method touch{"tarn.test.Stub", "touch", 1};
    BXJavaExecEnv ee{nullptr};

    BXJavaSlot block[1] = {1};
    EXPECT_EQ(frame::classStub<1>(block, &ee, state, answer, "I", 'Z'), block + 1);
    EXPECT_EQ(block[0], 1);  // 256, a boolean
    block[0] = 3;
    EXPECT_EQ(frame::classStub<1>(block, &ee, state, answer, "I", 'I'), block + 1);
    EXPECT_EQ(block[0], 768);
    EXPECT_EQ(frame::classStub<1>(block, &ee, state, touch, "I", 'V'), block);
    EXPECT_EQ(block[0], 768);
}

}  // namespace
