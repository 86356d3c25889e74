// BXBoundOperationTest.cpp - operations that the Java binding tables register for calls by name:
// each argument reaches the member in the member's own type, and an argument of another class
// is refused naming it.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

namespace {

// Looks up a class operation by name and calls it as the binding would. The target is null, as a
// class operation has no receiver. An unknown selector is recorded as a failure and gives null, so
// callers assert on the result before using it.
Ref<BXObject> callClass(BXClass* cls, std::string_view selector, std::initializer_list<BXObject*> arguments) {
    const BXInvoker* invoker = cls->classMethodForSelector(BXSelectorFromString(selector));
    if (!invoker) ADD_FAILURE() << "no class operation " << selector;
    return invoker ? (*invoker)(nullptr, BXArguments(arguments.begin(), arguments.size())) : nullptr;
}

// Unwraps a number object. Anything else is recorded as a failure, and the -1 only lets the test
// go on.
long long integer(const Ref<BXObject>& value) {
    auto number = BXCast<BXNumber>(value);
    if (!number) ADD_FAILURE() << "not a number";
    return number ? number->longLongValue() : -1;
}

TEST(BXBoundOperationTest, ArgumentsOfEveryKindReachTheMember) {
    // Rounding mode (an enumeration), scale (16 bits) and four booleans.
    Ref<BXObject> handler = callClass(
        BXDecimalNumberHandler::staticClass(),
        "decimalNumberHandlerWithRoundingMode:scale:raiseOnExactness:raiseOnOverflow:raiseOnUnderflow:raiseOnDivideByZero:",
        {BXNumber::numberWithInt(BXRoundBankers), BXNumber::numberWithInt(-3), BXNumber::numberWithBool(false),
         BXNumber::numberWithBool(true), BXNumber::numberWithBool(true), BXNumber::numberWithBool(false)});
    // Fatal if the call gave something else, because the next lines call through the pointer.
    ASSERT_TRUE(BXCast<BXDecimalNumberHandler>(handler));
    EXPECT_EQ(integer(handler->performSelector(BXSelectorFromString("roundingMode"))), BXRoundBankers);
    // A negative scale shows that the sign survives the way into the 16-bit parameter and back.
    EXPECT_EQ(integer(handler->performSelector(BXSelectorFromString("scale"))), -3);

    // A selector passed as its name, an error code, and the flag the handler was made with.
    Ref<BXDecimalNumber> one = BXDecimalNumber::one(), zero = BXDecimalNumber::zero();
    BXSelector exceptionDuring = BXSelectorFromString("exceptionDuringOperation:error:leftOperand:rightOperand:");
    Ref<BXNumber> divideByZero = BXNumber::numberWithInt(BXCalculationDivideByZero);
    Ref<BXString> dividing = BXStr("decimalNumberByDividingBy:");
    // This handler was made with the flag for division by zero off, the last of the four booleans,
    // so it answers null instead of raising. The default handler below gets the same arguments and
    // raises.
    EXPECT_EQ(handler->performSelector(exceptionDuring, {dividing, divideByZero, one, zero}), nullptr);
    try {
        BXDecimalNumberHandler::defaultDecimalNumberHandler()->performSelector(exceptionDuring,
                                                                               {dividing, divideByZero, one, zero});
        ADD_FAILURE() << "the default handler raises on division by zero";
    } catch (const BXException& e) {
        EXPECT_EQ(e.reason()->utf8(), "division by zero in \"decimalNumberByDividingBy:\"");
    }

    // A string for a class operation, a number for another.
    Ref<BXObject> paris = callClass(BXTimeZone::staticClass(), "timeZoneWithName:", {BXStr("Europe/Paris")});
    ASSERT_TRUE(BXCast<BXTimeZone>(paris));
    EXPECT_EQ(paris->performSelector(BXSelectorFromString("timeZoneName"))->description()->utf8(), "Europe/Paris");
    // 3600 seconds is one hour east of Greenwich.
    Ref<BXObject> east = callClass(BXTimeZone::staticClass(), "timeZoneForSecondsFromGMT:", {BXNumber::numberWithInt(3600)});
    ASSERT_TRUE(BXCast<BXTimeZone>(east));
    EXPECT_EQ(BXCast<BXTimeZone>(east)->secondsFromGMT(), 3600);
}

TEST(BXBoundOperationTest, AnArgumentOfAnotherClassIsRefusedNamingIt) {
    Ref<BXNumberFormatter> formatter = make<BXNumberFormatter>();
    BXSelector setRounding = BXSelectorFromString("setRoundingBehavior:");
    try {
        formatter->performSelector(setRounding, {BXStr("plain")});
        ADD_FAILURE() << "a string is not a rounding behaviour";
    } catch (const BXException& e) {
        EXPECT_EQ(e.name()->utf8(), "BXInvalidArgumentException");
        // Arguments are counted from 1, and the message shows the refused object's own
        // description.
        EXPECT_EQ(e.reason()->utf8(), "argument 1 (plain) is not an object of the expected class");
    }
    // The argument is refused before the member runs, so the formatter still has no rounding
    // behaviour.
    EXPECT_EQ(formatter->roundingBehavior(), nullptr);
    // The same selector with an object of the right class goes through, which ties the refusal
    // above to the argument and not to the operation.
    formatter->performSelector(setRounding, {BXDecimalNumberHandler::defaultDecimalNumberHandler()});
    EXPECT_EQ(formatter->roundingBehavior(), BXDecimalNumberHandler::defaultDecimalNumberHandler());
}

}  // namespace
