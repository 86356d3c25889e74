// PlinthRegistration.cpp - the library's one registration function, run once when it loads.
//
// Registers every class of the library by name so that BXClassFromString finds it, and the
// operations that are called by name. Nothing else runs at load time.
#include "plinth/Plinth.h"

namespace {

// The value type code of "__numberWithString:type:": a string whose first character is the
// code, or a number holding the character.
char typeCodeArgument(BXObject* type) {
    // Empty text yields '\0' here because front() on an empty string is undefined. Otherwise the
    // first byte is the code and the rest is ignored, so "d" and "dx" both give 'd'.
    if (auto text = BXCast<BXString>(type)) return text->isEmpty() ? '\0' : text->utf8().front();
    // The number is the character's value: 100 gives 'd'. The cast keeps the low eight bits, so
    // 356 gives 'd' as well.
    if (auto number = BXCast<BXNumber>(type)) return static_cast<char>(number->longLongValue());
    // A null type is not an error: it skips the raise and returns '\0', the same result as empty
    // text. An object of another class raises.
    if (type) BXException::raise(BXInvalidArgumentException, "type code must be a string or a number, not %@", type);
    return '\0';
}

// Numbers, dates, time zones, formatters, scanners and character sets.
void registerValueClasses() {
    BXDecimalNumber::staticClass();
    BXDecimalNumberHandler::staticClass();
    BXCharacterSet::staticClass();
    BXMutableCharacterSet::staticClass();
    BXScanner::staticClass();
    BXDate::staticClass();
    BXCalendarDate::staticClass();
    BXTimeZone::staticClass();
    BXTimeZoneDetail::staticClass();
    BXFormatter::staticClass();
    BXNumberFormatter::staticClass();
    BXDateFormatter::staticClass();
    BXRegisterCodingClass<BXDecimalNumber>(1);
    BXRegisterCodingClass<BXDecimalNumberHandler>(1);
    BXRegisterCodingClass<BXDate>(1);
    BXRegisterCodingClass<BXCalendarDate>(1);
    BXRegisterCodingClass<BXTimeZone>(1);
    BXRegisterCodingClass<BXTimeZoneDetail>(1);
    BXRegisterCodingClass<BXNumberFormatter>(1);
    BXRegisterCodingClass<BXDateFormatter>(1);
    BXAttributedString::staticClass();
    BXRegisterCodingClass<BXAttributedString>(1);
}

// Binds names to code in several ways. A bare lambda receives the raw arguments, BXMethod wraps a
// member pointer, BXFunction wraps a lambda whose first parameter is the receiver, and
// BXClassFunction wraps a static function. Class methods are added under a selector, instance
// methods under the plain name.
void registerNumberOperations() {
    BXClass* number = BXNumber::staticClass();
    // This operation works on the raw argument list, so it makes its own checks of count and types
    // before it calls internal::numberWithString.
    number->addClassMethod(BXSelectorFromString("__numberWithString:type:"),
                           [](BXObject*, BXArguments arguments) -> Ref<BXObject> {
                               // The name has two colons, hence two arguments. The count has to be
                               // checked before arguments[0] and arguments[1] are read.
                               if (arguments.size() != 2)
                                   BXException::raise(BXInvalidArgumentException,
                                                      "operation \"%s\" takes %u arguments, %u given",
                                                      "__numberWithString:type:", 2, arguments.size());
                               BXObject* text = arguments[0];
                               // Null text passes this test and goes on to numberWithString as a
                               // null string; a non-null object that is not a string raises.
                               if (text && !BXCast<BXString>(text))
                                   BXException::raise(BXInvalidArgumentException, "text must be a string, not %@", text);
                               return internal::numberWithString(BXCast<BXString>(text), typeCodeArgument(arguments[1]));
                           });
    number->addMethod("stringValue", BXMethod(&BXNumber::stringValue));
    number->addMethod("doubleValue", BXMethod(&BXNumber::doubleValue));
    number->addMethod("longLongValue", BXMethod(&BXNumber::longLongValue));
    number->addMethod("intValue", BXMethod(&BXNumber::intValue));
    number->addMethod("boolValue", BXMethod(&BXNumber::boolValue));

    BXClass* decimal = BXDecimalNumber::staticClass();
    // The cast picks the overload that takes just the string. Without it the address of an
    // overloaded function is ambiguous and the line does not compile.
    decimal->addClassMethod(BXSelectorFromString("decimalNumberWithString:"),
                            BXClassFunction(static_cast<Ref<BXDecimalNumber> (*)(const BXString*)>(
                                &BXDecimalNumber::decimalNumberWithString)));
    // The address is taken without a cast, which relies on the function having no overloads.
    // Adding one would call for a cast here, as above.
    decimal->addClassMethod(BXSelectorFromString("decimalNumberWithMantissa:exponent:isNegative:"),
                            BXClassFunction(&BXDecimalNumber::decimalNumberWithMantissa));
    decimal->addClassMethod(BXSelectorFromString("zero"), BXClassFunction(&BXDecimalNumber::zero));
    decimal->addClassMethod(BXSelectorFromString("one"), BXClassFunction(&BXDecimalNumber::one));
    decimal->addClassMethod(BXSelectorFromString("notANumber"), BXClassFunction(&BXDecimalNumber::notANumber));
    decimal->addMethod("initWithString:", BXMethod(&BXDecimalNumber::initWithString));
    decimal->addMethod("isNotANumber", BXMethod(&BXDecimalNumber::isNotANumber));
    // Registers one arithmetic member under two names: a short one that takes the other operand,
    // and a long one that also takes the rounding behavior.
    auto arithmetic = [&](const char* name, const char* withBehavior,
                          Ref<BXDecimalNumber> (BXDecimalNumber::*operation)(const BXDecimalNumber*, BXDecimalNumberHandler*) const) {
        // The member pointer is captured by value because the registered function outlives this
        // call. The outer lambda may capture by reference, since it is used only inside
        // registerNumberOperations.
        decimal->addMethod(name, BXFunction([operation](BXDecimalNumber* self, BXDecimalNumber* other) {
                               return (self->*operation)(other, nullptr);
                           }));
        // The long name binds the member directly, so the caller's handler is passed through. A
        // null handler given here has the same effect as using the short name.
        decimal->addMethod(withBehavior, BXMethod(operation));
    };
    // The four members share one signature, which is what lets a single helper register them. A
    // fifth operation fits here if it takes the same two parameters and returns a decimal number.
    arithmetic("decimalNumberByAdding:", "decimalNumberByAdding:withBehavior:", &BXDecimalNumber::decimalNumberByAdding);
    arithmetic("decimalNumberBySubtracting:", "decimalNumberBySubtracting:withBehavior:",
               &BXDecimalNumber::decimalNumberBySubtracting);
    arithmetic("decimalNumberByMultiplyingBy:", "decimalNumberByMultiplyingBy:withBehavior:",
               &BXDecimalNumber::decimalNumberByMultiplyingBy);
    arithmetic("decimalNumberByDividingBy:", "decimalNumberByDividingBy:withBehavior:",
               &BXDecimalNumber::decimalNumberByDividingBy);
    // Rounding takes no second operand, so it does not fit the helper and is bound on its own.
    decimal->addMethod("decimalNumberByRoundingAccordingToBehavior:",
                       BXMethod(&BXDecimalNumber::decimalNumberByRoundingAccordingToBehavior));
}

// Binds time zones, zone details, dates and calendar dates, one class after another. Member
// pointers without a cast rely on the name not being overloaded; where a cast stands, it names the
// overload meant.
void registerDateOperations() {
    BXClass* zone = BXTimeZone::staticClass();
    zone->addClassMethod(BXSelectorFromString("knownTimeZoneNames"), BXClassFunction(&BXTimeZone::knownTimeZoneNames));
    zone->addMethod("name", BXMethod(&BXTimeZone::name));
    zone->addMethod("abbreviation", BXMethod(&BXTimeZone::abbreviation));
    zone->addMethod("secondsFromGMT", BXMethod(&BXTimeZone::secondsFromGMT));
    zone->addMethod("isDaylightSavingTime", BXMethod(&BXTimeZone::isDaylightSavingTime));

    BXClass* detail = BXTimeZoneDetail::staticClass();
    // These names repeat some of those bound on BXTimeZone, but point at the detail's own members.
    // The class an operation is added to decides which code a name reaches.
    detail->addMethod("secondsFromGMT", BXMethod(&BXTimeZoneDetail::secondsFromGMT));
    detail->addMethod("abbreviation", BXMethod(&BXTimeZoneDetail::abbreviation));
    detail->addMethod("isDaylightSavingTime", BXMethod(&BXTimeZoneDetail::isDaylightSavingTime));
    detail->addMethod("timeZoneName", BXMethod(&BXTimeZoneDetail::timeZoneName));

    BXClass* date = BXDate::staticClass();
    date->addMethod("timeIntervalSinceReferenceDate", BXMethod(&BXDate::timeIntervalSinceReferenceDate));
    date->addMethod("timeIntervalSince1970", BXMethod(&BXDate::timeIntervalSince1970));
    date->addMethod("timeIntervalSinceDate:", BXMethod(&BXDate::timeIntervalSinceDate));
    date->addMethod("dateByAddingTimeInterval:", BXMethod(&BXDate::dateByAddingTimeInterval));

    BXClass* calendarDate = BXCalendarDate::staticClass();
    // The cast picks the overload that takes a text and a format, to match the two colons in the
    // name.
    calendarDate->addClassMethod(BXSelectorFromString("dateWithString:calendarFormat:"),
                                 BXClassFunction(static_cast<Ref<BXCalendarDate> (*)(const BXString*, const BXString*)>(
                                     &BXCalendarDate::dateWithString)));
    // The name is just a string to the compiler, so its seven parts and the member's parameters
    // must be kept in the same order by hand. Swapping two integer parts in one place would still
    // compile.
    calendarDate->addMethod("initWithYear:month:day:hour:minute:second:timeZone:", BXMethod(&BXCalendarDate::initWithYear));
    calendarDate->addMethod("initWithString:calendarFormat:", BXMethod(&BXCalendarDate::initWithString));
    calendarDate->addMethod("timeZone", BXMethod(&BXCalendarDate::timeZone));
    calendarDate->addMethod("setTimeZone:", BXMethod(&BXCalendarDate::setTimeZone));
    calendarDate->addMethod("calendarFormat", BXMethod(&BXCalendarDate::calendarFormat));
    calendarDate->addMethod("setCalendarFormat:", BXMethod(&BXCalendarDate::setCalendarFormat));
    calendarDate->addMethod("yearOfCommonEra", BXMethod(&BXCalendarDate::yearOfCommonEra));
    calendarDate->addMethod("monthOfYear", BXMethod(&BXCalendarDate::monthOfYear));
    calendarDate->addMethod("dayOfMonth", BXMethod(&BXCalendarDate::dayOfMonth));
    calendarDate->addMethod("dayOfWeek", BXMethod(&BXCalendarDate::dayOfWeek));
    calendarDate->addMethod("dayOfYear", BXMethod(&BXCalendarDate::dayOfYear));
    calendarDate->addMethod("hourOfDay", BXMethod(&BXCalendarDate::hourOfDay));
    calendarDate->addMethod("minuteOfHour", BXMethod(&BXCalendarDate::minuteOfHour));
    calendarDate->addMethod("secondOfMinute", BXMethod(&BXCalendarDate::secondOfMinute));
    calendarDate->addMethod("setMilliseconds:", BXMethod(&BXCalendarDate::setMilliseconds));
    calendarDate->addMethod("dateByAddingYears:months:days:hours:minutes:seconds:", BXMethod(&BXCalendarDate::dateByAddingYears));
    // The cast names the const overload that takes one format string; the name accordingly has one
    // colon.
    calendarDate->addMethod("descriptionWithCalendarFormat:",
                            BXMethod(static_cast<Ref<BXString> (BXCalendarDate::*)(const BXString*) const>(
                                &BXCalendarDate::descriptionWithCalendarFormat)));
}

// Asks the listed classes for their class objects so that they are entered by name, with the value
// classes handled in the middle by registerValueClasses. A class missing from these lists is not
// entered by this step.
void registerClasses() {
    BXObject::staticClass();
    BXString::staticClass();
    BXMutableString::staticClass();
    BXNumber::staticClass();
    BXData::staticClass();
    BXMutableData::staticClass();
    BXArray::staticClass();
    BXMutableArray::staticClass();
    BXDictionary::staticClass();
    BXMutableDictionary::staticClass();
    BXSet::staticClass();
    BXMutableSet::staticClass();
    BXException::staticClass();
    registerValueClasses();
    BXProcessInfo::staticClass();
    BXFileManager::staticClass();
    BXFileManagerHandler::staticClass();
    BXNotification::staticClass();
    BXNotificationCenter::staticClass();
    BXBundle::staticClass();
    BXHashTable::staticClass();
    BXMapTable::staticClass();
    BXUserDefaults::staticClass();
    BXCoder::staticClass();
    BXArchiver::staticClass();
    BXUnarchiver::staticClass();
}

// Coding by name, for objects whose classes adopt it.
BXCoding& coding(BXObject* self, BXCoder* coder, const char* operation) {
    auto adopted = dynamic_cast<BXCoding*>(self);
    if (!adopted) BXException::raise(BXInvalidArgumentException, "class \"%s\" does not adopt coding", self->className());
    if (!coder) BXException::raise(BXInvalidArgumentException, "%s needs a coder", operation);
    return *adopted;
}

void registerCodingOperations(BXClass* object) {
    object->addMethod("encodeWithCoder:", BXFunction([](BXObject* self, BXCoder* coder) {
        coding(self, coder, "encodeWithCoder:").encodeWithCoder(coder);
    }));
    object->addMethod("initWithCoder:", BXFunction([](BXObject* self, BXCoder* coder) {
        return coding(self, coder, "initWithCoder:").initWithCoder(coder);
    }));
}

void registerOperations() {
    BXClass* object = BXObject::staticClass();
    registerCodingOperations(object);
    // An object that needs no initialising answers itself.
    object->addMethod("init", BXFunction([](BXObject* self) { return Ref<BXObject>(self); }));
    object->addMethod("description", BXMethod(&BXObject::description));
    object->addMethod("isEqual:", BXFunction([](BXObject* self, BXObject* other) { return self->isEqual(other); }));
    object->addMethod("compare:", BXFunction([](BXObject* self, BXObject* other) { return self->compare(other); }));
    object->addMethod("hash", BXFunction([](BXObject* self) { return self->hash(); }));
    BXClass* string = BXString::staticClass();
    string->addMethod("caseInsensitiveCompare:", BXMethod(&BXString::caseInsensitiveCompare));
    string->addMethod("length", BXMethod(&BXString::length));
    BXFileManagerHandler::registerOperations();
    registerNumberOperations();
    registerDateOperations();
}

}  // namespace

namespace internal {
// The operations that the Java binding tables mark byname (generated, PlinthBoundOperations.cpp).
void PlinthRegisterBoundOperations();
}  // namespace internal

// Runs registration in three steps: classes, the hand-written operations, then the generated ones
// for the Java binding. The constructor below makes the first call while the library loads.
extern "C" void PlinthInitialize() {
    static bool done = false;
    if (done) return;
    // The flag is set before the work starts, so a call that comes back here during registration
    // returns at once instead of starting over.
    done = true;
    registerClasses();
    registerOperations();
    internal::PlinthRegisterBoundOperations();
}

// The only code of the library that runs at load time.
__attribute__((constructor)) static void PlinthLoad() { PlinthInitialize(); }
