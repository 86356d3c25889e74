// BXDecimalNumberHandlerTest.cpp - rounding modes, scales and which calculation errors raise.
#include "plinth/Plinth.h"
#include "plinth/BXDecimalNumber.h"

#include <gtest/gtest.h>

namespace {

// Text that is not a number gives null, and the tests use the result at once, so pass only valid
// literals.
Ref<BXDecimalNumber> dec(std::string_view text) { return BXDecimalNumber::decimalNumberWithString(text); }

// One flag stands for all four kinds of error: loss of precision, overflow, underflow and division
// by zero. A test that needs them apart has to call the factory itself.
Ref<BXDecimalNumberHandler> handler(BXRoundingMode mode, short scale, bool raise) {
    return BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(mode, scale, raise, raise, raise, raise);
}

TEST(BXDecimalNumberHandlerTest, RoundsToTheScaleByEachMode) {
    // Plain rounds halves away from zero and bankers rounds them to the even digit: 1.25 gives 1.2
    // and 1.35 gives 1.4. Up and down follow the number line, not the size, so -1.29 goes up to
    // -1.2 and -1.21 down to -1.3. Scale -1 rounds to tens. The scale is an upper limit: 7.5 at
    // scale 3 is not padded.
    struct Case {
        const char* value;
        BXRoundingMode mode;
        short scale;
        const char* rounded;
    } cases[] = {
        {"1.25", BXRoundPlain, 1, "1.3"},     {"-1.25", BXRoundPlain, 1, "-1.3"},   {"1.249", BXRoundPlain, 1, "1.2"},
        {"1.25", BXRoundBankers, 1, "1.2"},   {"1.35", BXRoundBankers, 1, "1.4"},   {"1.2501", BXRoundBankers, 1, "1.3"},
        {"-1.25", BXRoundBankers, 1, "-1.2"}, {"1.21", BXRoundUp, 1, "1.3"},        {"-1.29", BXRoundUp, 1, "-1.2"},
        {"1.29", BXRoundDown, 1, "1.2"},      {"-1.21", BXRoundDown, 1, "-1.3"},    {"-0.01", BXRoundDown, 0, "-1"},
        {"0.01", BXRoundDown, 0, "0"},        {"123.456", BXRoundPlain, -1, "120"},
        {"9.995", BXRoundPlain, 2, "10.00"},  {"7.5", BXRoundPlain, 3, "7.5"},      {"0.004", BXRoundPlain, 2, "0.00"},
    };
    for (const Case& c : cases) {
        // Raising is on, yet dropping digits to reach the scale must not throw.
        Ref<BXDecimalNumber> r = dec(c.value)->decimalNumberByRoundingAccordingToBehavior(handler(c.mode, c.scale, true));
        EXPECT_EQ(r->stringValue()->utf8(), c.rounded) << c.value << " mode " << c.mode << " scale " << c.scale;
    }
}

TEST(BXDecimalNumberHandlerTest, ScalesArithmeticResultsWithoutCallingItALoss) {
    auto money = handler(BXRoundBankers, 2, true);
    // The third is endless but is cut to the asked scale, so no error is raised. The halves below
    // go to the even digit: 0.125 becomes 0.12, and 1.005 * 3 = 3.015 becomes 3.02.
    EXPECT_EQ(dec("10")->decimalNumberByDividingBy(dec("3"), money)->stringValue()->utf8(), "3.33");
    EXPECT_EQ(dec("0.125")->decimalNumberByAdding(dec("0"), money)->stringValue()->utf8(), "0.12");
    EXPECT_EQ(dec("1.005")->decimalNumberByMultiplyingBy(dec("3"), money)->stringValue()->utf8(), "3.02");
}

TEST(BXDecimalNumberHandlerTest, RaisesOnlyTheErrorsItIsSetToRaise) {
    auto quiet = handler(BXRoundPlain, BXDecimalNoScale, false);
    EXPECT_TRUE(dec("1")->decimalNumberByDividingBy(dec("0"), quiet)->isNotANumber());
    EXPECT_TRUE(BXDecimalNumber::maximumDecimalNumber()->decimalNumberByAdding(BXDecimalNumber::maximumDecimalNumber(), quiet)->isNotANumber());
    EXPECT_TRUE(dec("1e-128")->decimalNumberByDividingBy(dec("1e10"), quiet)->isZero());
    EXPECT_EQ(dec("2")->decimalNumberByDividingBy(dec("3"), quiet)->stringValue()->utf8(),
              "0.66666666666666666666666666666666666667");

    // Only the first flag, loss of precision, is on. Dividing by zero below therefore still
    // answers not-a-number quietly.
    auto exact = BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(BXRoundPlain, BXDecimalNoScale, true, false, false, false);
    try {
        dec("2")->decimalNumberByDividingBy(dec("3"), exact);
        // Reached only if the division did not throw; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "a quotient that needs rounding should raise";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXDecimalNumberExactnessException));
        EXPECT_EQ(e.reason()->utf8(), "loss of precision in \"decimalNumberByDividingBy:withBehavior:\"");
    }
    // One eighth ends after three digits, so nothing is lost and nothing is raised.
    EXPECT_EQ(dec("1")->decimalNumberByDividingBy(dec("8"), exact)->stringValue()->utf8(), "0.125");
    EXPECT_TRUE(dec("1")->decimalNumberByDividingBy(dec("0"), exact)->isNotANumber());
}

TEST(BXDecimalNumberHandlerTest, SubclassesMayReplaceTheResultOfAnError) {
    // The hook gets the operation and the kind of error, and the number it returns becomes the
    // result of the division. For any other error it returns null.
    struct ZeroOnDivide : BXDecimalNumberHandler {
        BXSelector seen;
        Ref<BXDecimalNumber> exceptionDuringOperation(BXSelector operation, BXCalculationError error,
                                                      const BXDecimalNumber*, const BXDecimalNumber*) override {
            seen = operation;
            return error == BXCalculationDivideByZero ? BXDecimalNumber::zero() : nullptr;
        }
    };
    auto behaviour = make<ZeroOnDivide>();
    EXPECT_TRUE(dec("5")->decimalNumberByDividingBy(dec("0"), behaviour)->isZero());
    // The selector passed on is the full one with the behaviour argument, the same name that
    // appears in the exception's reason.
    EXPECT_EQ(behaviour->seen, BXSelectorFromString("decimalNumberByDividingBy:withBehavior:"));
}

TEST(BXDecimalNumberHandlerTest, TheDefaultBehaviourCanBeReplacedAndRestored) {
    EXPECT_EQ(BXDecimalNumber::defaultBehavior().get(), BXDecimalNumberHandler::defaultDecimalNumberHandler());
    // This setting is shared by every calculation that names no behaviour. It has to be put back
    // with null below, or later tests would get whole numbers, as 7 / 2 = 3 does here.
    BXDecimalNumber::setDefaultBehavior(handler(BXRoundDown, 0, false));
    EXPECT_EQ(dec("7")->decimalNumberByDividingBy(dec("2"))->stringValue()->utf8(), "3");
    BXDecimalNumber::setDefaultBehavior(nullptr);
    EXPECT_EQ(dec("7")->decimalNumberByDividingBy(dec("2"))->stringValue()->utf8(), "3.5");
    // The cast makes a value outside the known modes, which is turned down at init rather than at
    // the first rounding.
    EXPECT_THROW(make<BXDecimalNumberHandler>()->initWithRoundingMode(static_cast<BXRoundingMode>(9), 0, false, false, false, false),
                 BXException);
}

}  // namespace
