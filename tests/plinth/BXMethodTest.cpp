// BXMethodTest.cpp - how arguments and results cross a call by name.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Calls C++ members and functions through selectors and checks how each argument and result is
// converted on the way. Probe offers one member for each kind of signature, and SetUpTestSuite
// registers them on its class, which must happen before a call can find them. The tests then go
// through `call`, which turns the selector text into a selector and performs it on the fixture's
// probe. Other is an unrelated class that shows what happens when a function meets a receiver of
// the wrong type.
class Probe : public BXObject {
    BX_CLASS(Probe, BXObject)
    bool flip(bool b) { return !b; }
    double half(double x) const { return x / 2; }
    float third(float x) { return x / 3; }
    long long sum(int a, long long b) { return a + b; }
    unsigned long long same(unsigned long long v) { return v; }
    BXComparisonResult order(int a, int b) { return a < b ? BXOrderedAscending : a > b ? BXOrderedDescending : BXOrderedSame; }
    BXSelector echo(BXSelector s) { return s; }
    // An absent argument arrives as an empty Ref, so it has to be tested before it is used.
    Ref<BXString> shout(const Ref<BXString>& s) { return s ? s->uppercaseString() : BXStr("none"); }
    // The comma stores s in `kept` first and then returns the same pointer, so the caller can
    // check identity on both sides.
    BXString* keep(BXString* s) { return kept = s, s; }
    void touch() { ++touched; }
    size_t size() const noexcept { return 3; }
    Ref<BXString> kept;
    int touched = 0;
};
BX_DEFINE_CLASS(Probe, BXObject)

class Other : public BXObject {
    BX_CLASS(Other, BXObject)
};
BX_DEFINE_CLASS(Other, BXObject)

class BXMethodTest : public testing::Test {
protected:
    // Runs once before the first test of the suite. The methods go on the class and not on one
    // object, so each test's new probe answers to them.
    static void SetUpTestSuite() {
        BXClass* c = Probe::staticClass();
        c->addMethod("flip:", BXMethod(&Probe::flip));
        c->addMethod("half:", BXMethod(&Probe::half));
        c->addMethod("third:", BXMethod(&Probe::third));
        c->addMethod("sum:with:", BXMethod(&Probe::sum));
        c->addMethod("same:", BXMethod(&Probe::same));
        c->addMethod("order:with:", BXMethod(&Probe::order));
        c->addMethod("echo:", BXMethod(&Probe::echo));
        c->addMethod("shout:", BXMethod(&Probe::shout));
        c->addMethod("keep:", BXMethod(&Probe::keep));
        c->addMethod("touch", BXMethod(&Probe::touch));
        c->addMethod("size", BXMethod(&Probe::size));
        // A free function takes the receiver as its first parameter; the selector's single colon
        // stands for n alone.
        c->addMethod("twice:", BXFunction([](Probe* self, int n) noexcept { return self->touched + 2 * n; }));
        // Registered on the root class but typed for Probe: other receivers are refused.
        BXObject::staticClass()->addMethod("probeOnly", BXFunction([](Probe*) { return true; }));
    }

    // The list holds bare pointers. Refs created inside the caller's braces live until the end of
    // that full expression, which is long enough for the call.
    Ref<BXObject> call(std::string_view selector, std::initializer_list<BXObject*> arguments = {}) {
        return probe->performSelector(BXSelectorFromString(selector), arguments);
    }
    // Gives a bare pointer into an object that the caller's Ref keeps alive, so with a temporary
    // the result must be used within the same expression.
    static BXNumber* number(const Ref<BXObject>& o) { return BXCast<BXNumber>(o); }

    // The framework builds a new fixture for each test, so `touched` starts at 0 and `kept` empty
    // each time.
    Ref<Probe> probe = make<Probe>();
};

TEST_F(BXMethodTest, NumbersAndBooleansConvertBothWays) {
    // Compares addresses: a bool result comes back as the shared number object for true, not as a
    // new number.
    EXPECT_EQ(call("flip:", {BXNumber::numberWithBool(false)}).get(), BXNumber::numberWithBool(true).get());
    // The int 3 becomes the double 3.0 before the division; dividing as integers would give 1.
    EXPECT_EQ(number(call("half:", {BXNumber::numberWithInt(3)}))->doubleValue(), 1.5);
    EXPECT_EQ(number(call("half:", {BXNumber::numberWithInt(3)}))->objCType(), 'd');
    EXPECT_FLOAT_EQ(number(call("third:", {BXNumber::numberWithDouble(1.5)}))->floatValue(), 0.5f);
    // 2^40 does not fit in 32 bits, so the sum is right only if the second argument keeps its long
    // long width.
    EXPECT_EQ(number(call("sum:with:", {BXNumber::numberWithInt(2), BXNumber::numberWithLongLong(1LL << 40)}))->longLongValue(),
              (1LL << 40) + 2);
    // Unsigned parameters take the whole unsigned range, also from other kinds of numbers.
    const unsigned long long top = std::numeric_limits<unsigned long long>::max();
    EXPECT_EQ(number(call("same:", {BXNumber::numberWithUnsignedLongLong(top)}))->unsignedLongLongValue(), top);
    // 1e19 is above the signed maximum of about 9.22e18 and is exact as a double, so a conversion
    // by way of long long could not give this result.
    EXPECT_EQ(number(call("same:", {BXNumber::numberWithDouble(1e19)}))->unsignedLongLongValue(), 10000000000000000000ULL);
    EXPECT_TRUE(number(call("same:", {BXNumber::numberWithInt(1)}))->isUnsigned());
    // An enum result crosses the call as a number holding its integer value.
    EXPECT_EQ(number(call("order:with:", {BXNumber::numberWithInt(1), BXNumber::numberWithInt(2)}))->intValue(), BXOrderedAscending);
    EXPECT_EQ(number(call("size"))->intValue(), 3);  // noexcept members register too
    // `touched` is still 0 in this test, so the result is 0 + 2 * 4 = 8.
    EXPECT_EQ(number(call("twice:", {BXNumber::numberWithInt(4)}))->intValue(), 8);
    // None for a number parameter reads as zero.
    EXPECT_EQ(number(call("sum:with:", {nullptr, BXNumber::numberWithInt(5)}))->intValue(), 5);
}

TEST_F(BXMethodTest, ObjectsSelectorsAndVoid) {
    // Text is accepted where a selector is expected, and the returned selector comes back as text.
    EXPECT_EQ(BXCast<BXString>(call("echo:", {BXStr("entityNamed:")}))->utf8(), "entityNamed:");
    EXPECT_EQ(BXCast<BXString>(call("shout:", {BXStr("ab")}))->utf8(), "AB");  // a const Ref& parameter
    EXPECT_EQ(BXCast<BXString>(call("shout:", {nullptr}))->utf8(), "none");
    auto s = BXStr("kept");
    // The same address must come back: the object is handed through, not copied.
    EXPECT_EQ(call("keep:", {s}).get(), s.get());
    EXPECT_EQ(probe->kept.get(), s.get());
    EXPECT_FALSE(call("touch"));  // void answers none
    EXPECT_EQ(probe->touched, 1);
}

TEST_F(BXMethodTest, WrongArgumentsRaiseNamingTheArgument) {
    const struct {
        const char* selector;
        // The table owns its arguments through Refs, because the pointers collected from it below
        // do not keep anything alive.
        std::vector<Ref<BXObject>> arguments;
        const char* inReason;
    } cases[] = {
        {"flip:", {BXStr("YES")}, "argument 1"},
        {"sum:with:", {BXNumber::numberWithInt(1), BXStr("2")}, "argument 2"},
        {"keep:", {BXNumber::numberWithInt(1)}, "argument 1"},
        {"echo:", {BXNumber::numberWithInt(1)}, "argument 1"},
        {"sum:with:", {BXNumber::numberWithInt(1)}, "sum:with:"},  // too few
        {"undefined:", {BXNumber::numberWithInt(1)}, "does not respond to undefined:"},
    };
    for (const auto& c : cases) {
        std::vector<BXObject*> arguments;
        for (const auto& a : c.arguments) arguments.push_back(a.get());
        try {
            probe->performSelector(BXSelectorFromString(c.selector), BXArguments(arguments));
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.selector << " did not raise";
        } catch (const BXException& e) {
            EXPECT_TRUE(e.hasName(BXInvalidArgumentException)) << c.selector;
            // Arguments are numbered from 1 without the receiver: in "sum:with:" the text "2" is
            // argument 2. A wrong count or an unknown selector is reported by the selector's name
            // instead.
            EXPECT_NE(e.reason()->rangeOfString(c.inReason).location, BXRange::NotFound) << e.what();
        }
    }
    auto other = make<Other>();
    // The method is found by inheritance from the root class, so a true answer here does not
    // promise that the call will accept this receiver.
    EXPECT_TRUE(other->respondsToSelector(BXSelectorFromString("probeOnly")));
    EXPECT_THROW(other->performSelector(BXSelectorFromString("probeOnly")), BXException);
    EXPECT_EQ(probe->performSelector(BXSelectorFromString("probeOnly")).get(), BXNumber::numberWithBool(true).get());
}

}  // namespace
