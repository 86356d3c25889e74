// MWSQLiteAdaptor.cpp - the connection dictionary, the types of SQLite and the bundle's classes.
#include "adaptors/sqlite/MWSQLiteAdaptor.h"

#include "adaptors/sqlite/MWSQLiteChannel.h"
#include "adaptors/sqlite/MWSQLiteConnection.h"
#include "adaptors/sqlite/MWSQLiteContext.h"
#include "adaptors/sqlite/MWSQLiteExpression.h"

#include "model/MWAttribute.h"
#include "model/MWModel.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXException.h"
#include "plinth/BXMethod.h"

#include <array>
#include <charconv>

// Turns the connection dictionary into checked settings and maps between SQLite type names and
// value classes. The settings are read through small helpers that fall back to a default only when
// a key is absent; a value they cannot use raises an exception naming the key and the adaptor. The
// type functions are free functions that registerClasses() attaches to the class under selectors,
// so they can be called by name only after it has run.
BX_DEFINE_CLASS(MWSQLiteAdaptor, MWAdaptor)

namespace {

// Spelled in upper case because settings() converts the given mode to upper case before it
// searches here.
constexpr std::array<std::string_view, 6> journalModes = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};

[[noreturn]] void invalid(const MWAdaptor* adaptor, const char* key, BXObject* value, const char* expected) {
    BXException::raise(BXInvalidArgumentException, "\"%s\" of the connection dictionary of adaptor \"%@\" is %@, not %s", key,
                       adaptor->name(), value ? value->description() : BXStr("missing"), expected);
}

bool booleanSetting(const MWAdaptor* adaptor, BXDictionary* dictionary, const char* key) {
    BXObject* value = dictionary->objectForKey(std::string_view(key));
    // A missing key means NO; only a value that is present but unreadable raises.
    if (!value) return false;
    if (auto number = BXCast<BXNumber>(value)) return number->boolValue();
    auto text = BXCast<BXString>(value);
    static constexpr std::string_view words[] = {"YES", "Y", "TRUE", "T", "1", "NO", "N", "FALSE", "F", "0"};
    // The order of the words carries the meaning: the first five are yes, the rest no, so "n"
    // matches at index 6 and gives false. A value that is neither number nor string skips the loop
    // and raises.
    for (size_t i = 0; text && i < std::size(words); ++i)
        if (text->caseInsensitiveCompare(BXStr(words[i])) == BXOrderedSame) return i < 5;
    invalid(adaptor, key, value, "YES or NO");
}

int millisecondSetting(const MWAdaptor* adaptor, BXDictionary* dictionary, const char* key, int fallback) {
    BXObject* value = dictionary->objectForKey(std::string_view(key));
    if (!value) return fallback;
    // Floating-point numbers are refused, not truncated, and the upper bound ensures that the
    // value fits the int returned.
    if (auto number = BXCast<BXNumber>(value); number && !number->isFloatingPoint() && number->longLongValue() >= 0 &&
                                               number->longLongValue() <= INT32_MAX)
        return number->intValue();
    if (auto text = BXCast<BXString>(value)) {
        int result = 0;
        std::string_view digits = text->view();
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
        // The digits must fill the whole text: "500" is accepted, while "500ms", an empty string
        // and "-1" all raise.
        if (error == std::errc() && end == digits.data() + digits.size() && result >= 0) return result;
    }
    invalid(adaptor, key, value, "a number of milliseconds");
}

// The value class of an SQLite type name, by the rules SQLite gives a column its affinity.
Ref<BXString> valueClassForType(BXString* type, MWModel*) {
    // Upper case makes the match ignore case, and a missing type becomes the empty name, which is
    // read as data below.
    std::string name = type ? type->uppercaseString()->utf8() : std::string();
    auto has = [&](std::string_view part) { return name.find(part) != std::string::npos; };
    // SQLite's affinity rules know no dates, so these names are caught first; "TIMESTAMP" would
    // otherwise end as a decimal.
    if (has("DATE") || has("TIME")) return BXStr("BXCalendarDate");
    // The first match wins, so the order matters: "CHARINT" is a number although it also contains
    // "CHAR".
    if (has("INT")) return BXStr("BXNumber");
    if (has("CHAR") || has("CLOB") || has("TEXT")) return BXStr("BXString");
    if (name.empty() || has("BLOB")) return BXStr("BXData");
    if (has("REAL") || has("FLOA") || has("DOUB")) return BXStr("BXNumber");
    // Whatever is left, such as "NUMERIC" or "DECIMAL(10,2)", keeps exact decimals.
    return BXStr("BXDecimalNumber");
}

Ref<BXArray> offeredTypes(MWModel*) {
    // Includes every type that assignTypeByKindOfValue can set, and valueClassForType recognises
    // each of them.
    return BXArray::arrayWithStrings({"INTEGER", "REAL", "NUMERIC", "TEXT", "VARCHAR", "BLOB", "TIMESTAMP"});
}

// Gives an attribute the SQLite type of its kind of value.
void assignTypeByKindOfValue(MWAttribute* attribute) {
    BXString* className = attribute->valueClassName();
    BXString* valueType = attribute->valueType();
    std::string_view type;
    switch (attribute->adaptorValueType()) {
    case MWAdaptorNumberType:
        // The decimal class is tested before the value type, so a decimal attribute gets NUMERIC
        // even if its type code is "d".
        if (className && className->isEqualToString("BXDecimalNumber")) type = "NUMERIC";
        else if (valueType && (valueType->isEqualToString("d") || valueType->isEqualToString("f"))) type = "REAL";
        else type = "INTEGER";
        break;
    // A width above zero selects VARCHAR; without one the text is unbounded.
    case MWAdaptorCharactersType: type = attribute->width() > 0 ? "VARCHAR" : "TEXT"; break;
    case MWAdaptorBytesType: type = "BLOB"; break;
    case MWAdaptorDateType: type = "TIMESTAMP"; break;
    }
    attribute->setExternalType(BXStr(type));
}

}  // namespace

MWSQLiteSettings MWSQLiteAdaptor::settings() {
    BXDictionary* dictionary = connectionDictionary();
    if (!dictionary)
        BXException::raise(BXInvalidArgumentException, "adaptor \"%@\" has no connection dictionary; it needs \"databasePath\"", name());
    BXObject* path = dictionary->objectForKey(std::string_view("databasePath"));
    auto pathText = BXCast<BXString>(path);
    // A missing path, one that is not a string and an empty one all end here, as there is no
    // default.
    if (!pathText || pathText->isEmpty()) invalid(this, "databasePath", path, "the path of a database file");
    MWSQLiteSettings settings;
    settings.path = pathText->utf8();
    // A relative path is taken from the model's directory, if there is one: "data/app.db" under
    // "/srv/models" becomes "/srv/models/data/app.db". The name ":memory:" means a database
    // without a file, so it must reach SQLite unchanged.
    if (!pathText->isAbsolutePath() && settings.path != ":memory:" && modelDirectory() && !modelDirectory()->isEmpty())
        settings.path = modelDirectory()->stringByAppendingPathComponent(settings.path)->utf8();
    else if (pathText->view().starts_with("~"))
        settings.path = pathText->stringByExpandingTildeInPath()->utf8();
    settings.readOnly = booleanSetting(this, dictionary, "readOnly");
    // The default already held by the new settings object is passed as the fallback.
    settings.busyTimeout = millisecondSetting(this, dictionary, "busyTimeout", settings.busyTimeout);
    if (BXObject* mode = dictionary->objectForKey(std::string_view("journalMode"))) {
        auto text = BXCast<BXString>(mode);
        Ref<BXString> upper = text ? text->uppercaseString() : nullptr;
        // A mode that is not a string leaves no upper-case text and is rejected before the search
        // would use it.
        if (!upper || std::find(journalModes.begin(), journalModes.end(), upper->view()) == journalModes.end())
            invalid(this, "journalMode", mode, "DELETE, TRUNCATE, PERSIST, MEMORY, WAL or OFF");
        settings.journalMode = upper->utf8();
    }
    return settings;
}

// The settings are built only for the exceptions raised on the way, so validation and use follow
// the same rules.
void MWSQLiteAdaptor::assertConnectionDictionaryIsValid() { (void)settings(); }

Ref<MWAdaptorContext> MWSQLiteAdaptor::createAdaptorContext() {
    auto context = make<MWSQLiteContext>();
    context->initWithAdaptor(this);
    return context;
}

BXClass* MWSQLiteAdaptor::defaultExpressionClass() { return MWSQLiteExpression::staticClass(); }

// SQLite accepts any type name in a column declaration, so no name is refused.
bool MWSQLiteAdaptor::isValidQualifierType(const BXString*, MWModel*) { return true; }

Ref<BXObject> MWSQLiteAdaptor::fetchedValueForNumberValue(BXNumber* value, MWAttribute* attribute) {
    auto decimal = BXCast<BXDecimalNumber>(value);
    // Only a decimal with more fraction digits than the attribute's scale is rounded; a precision
    // of 0 switches rounding off. With scale 2, 12.347 becomes 12.35 and 12.3 is returned as it
    // is.
    if (!decimal || !attribute || attribute->precision() == 0 || decimal->scale() <= attribute->scale())
        return Ref<BXObject>(value);
    return decimal->decimalNumberByRoundingAccordingToBehavior(BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(
        BXRoundPlain, static_cast<short>(attribute->scale()), false, false, false, false));
}

void MWSQLiteAdaptor::registerClasses() {
    BXClass* cls = staticClass();
    // These calls are made for their effect, and the classes they return are not used.
    MWSQLiteContext::staticClass();
    MWSQLiteChannel::staticClass();
    MWSQLiteExpression::staticClass();
    cls->addClassMethod(BXSelectorFromString("externalTypesWithModel:"), BXClassFunction(&offeredTypes));
    // Each colon in a selector stands for one argument, which is why the function takes a model it
    // does not read.
    cls->addClassMethod(BXSelectorFromString("internalTypeForExternalType:model:"), BXClassFunction(&valueClassForType));
    cls->addClassMethod(BXSelectorFromString("assignExternalTypeForAttribute:"), BXClassFunction(&assignTypeByKindOfValue));
}
