// RecordingAdaptor.cpp - the recording test adaptor and the bundle's registration function.
#include "RecordingAdaptor.h"

#include "model/MWAttribute.h"
#include "model/MWModel.h"
#include "plinth/Plinth.h"

// Implements an adaptor that answers without a database: its overrides note their operation names
// in the record, and the value conversions hand back what they were given, apart from strings that
// exceed the attribute's width. Loading the bundle runs registerClass, which attaches by name the
// operations that callers reach without linking to this code. The type operations work from two
// parallel tables, matched by index.
BX_DEFINE_CLASS(RecordingAdaptor, MWAdaptor)

void RecordingAdaptor::assertConnectionDictionaryIsValid() { record("assertConnectionDictionaryIsValid"); }

BXClass* RecordingAdaptor::defaultExpressionClass() {
    record("defaultExpressionClass");
    return BXClassFromString("MWSQLExpression");
}

Ref<BXObject> RecordingAdaptor::fetchedValueForStringValue(BXString* value, MWAttribute* attribute) {
    record("fetchedValueForStringValue:attribute:");
    // A null attribute or a width of 0 leaves the string whole. With width 4, "Sales" comes back
    // as "Sale", while a string of exactly 4 characters passes unchanged.
    if (attribute && attribute->width() > 0 && value->length() > attribute->width())
        return value->substringToIndex(attribute->width());
    return Ref<BXObject>(value);
}

Ref<BXObject> RecordingAdaptor::fetchedValueForNumberValue(BXNumber* value, MWAttribute*) {
    record("fetchedValueForNumberValue:attribute:");
    return Ref<BXObject>(value);
}

Ref<BXObject> RecordingAdaptor::fetchedValueForDateValue(BXCalendarDate* value, MWAttribute*) {
    record("fetchedValueForDateValue:attribute:");
    return Ref<BXObject>(value);
}

Ref<BXObject> RecordingAdaptor::fetchedValueForDataValue(BXData* value, MWAttribute*) {
    record("fetchedValueForDataValue:attribute:");
    return Ref<BXObject>(value);
}

namespace {

// The database types of the recording adaptor, by kind of value (MWAdaptorValueType order).
constexpr std::string_view externalTypes[] = {"INTEGER", "TEXT", "BLOB", "TIMESTAMP"};
// Entry i is the value class for externalTypes[i]. Both tables must grow together, because
// valueClassForType loops over the size of externalTypes and reads this one at the same index.
constexpr std::string_view internalTypes[] = {"BXNumber", "BXString", "BXData", "BXCalendarDate"};

Ref<BXArray> offeredTypes(MWModel*) {
    return BXArray::arrayWithStrings({externalTypes[0], externalTypes[1], externalTypes[2], externalTypes[3]});
}

Ref<BXString> valueClassForType(BXString* type, MWModel*) {
    // "BLOB" matches at index 2 and gives "BXData". A null or unknown type matches nothing and
    // gives null.
    for (size_t i = 0; i < std::size(externalTypes); ++i)
        if (type && type->isEqualToString(externalTypes[i])) return BXStr(internalTypes[i]);
    return nullptr;
}

void assignTypeByKindOfValue(MWAttribute* attribute) {
    // The kind of value is itself the index, so the table needs an entry for each kind an
    // attribute can report; kind 3 gives TIMESTAMP.
    attribute->setExternalType(BXStr(externalTypes[attribute->adaptorValueType()]));
}

}  // namespace

void RecordingAdaptor::registerClass() {
    BXClass* cls = staticClass();
    cls->addMethod("recordedCalls", BXMethod(&RecordingAdaptor::recordedCalls));
    // The selector strings are what callers look up, so they must keep their exact spelling, with
    // one colon for each argument of the function behind them.
    cls->addClassMethod(BXSelectorFromString("externalTypesWithModel:"), BXClassFunction(&offeredTypes));
    cls->addClassMethod(BXSelectorFromString("internalTypeForExternalType:model:"),
                        BXClassFunction(&valueClassForType));
    cls->addClassMethod(BXSelectorFromString("assignExternalTypeForAttribute:"),
                        BXClassFunction(&assignTypeByKindOfValue));
}

// The bundle's one registration function, run once when it loads: every class of the bundle is
// registered here.
__attribute__((constructor)) static void RecordingMWAdaptorLoad() { RecordingAdaptor::registerClass(); }
