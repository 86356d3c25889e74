// MWAdaptorValues.cpp - values as a fetch answers them, and the string encoding of the database.
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorException.h"

#include "control/MWNull.h"
#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWStoredProcedure.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXData.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXStringEncoding.h"

// Turns column values into the values a fetch answers, and settles the encoding in which text
// bytes are read. A delegate that implements the hook decides the result alone; otherwise the
// value's class picks one of four per-type methods, which here return it unchanged. Text bytes are
// decoded in the encoding from databaseEncoding, which is worked out on first use and kept in
// _encoding. Undecodable text raises MWGeneralAdaptorException, an unknown encoding name
// BXInvalidArgumentException.
Ref<BXObject> MWAdaptor::fetchedValueForValue(BXObject* value, MWAttribute* attribute) {
    if (delegateRespondsTo(MWAdaptorDelegateProcessValue))
        if (Ref<BXObject> delegate = _delegate.load())
            return delegate->performSelector(BXSelectorFromString("adaptor:fetchedValueForValue:attribute:"),
                                             {this, value, attribute});
    // Tested after the delegate, so a delegate is asked about null values too.
    if (!value || value == MWNull::null()) return Ref<BXObject>(value);
    // An attribute with a value factory method keeps its value as it is, even a string or number
    // that a per-type method would otherwise take.
    if (attribute && attribute->valueFactoryMethod()) return Ref<BXObject>(value);
    if (auto string = BXCast<BXString>(value)) return fetchedValueForStringValue(string, attribute);
    if (auto number = BXCast<BXNumber>(value)) return fetchedValueForNumberValue(number, attribute);
    if (auto date = BXCast<BXCalendarDate>(value)) return fetchedValueForDateValue(date, attribute);
    if (auto data = BXCast<BXData>(value)) return fetchedValueForDataValue(data, attribute);
    return Ref<BXObject>(value);
}

Ref<BXObject> MWAdaptor::fetchedValueForStringValue(BXString* value, MWAttribute*) { return Ref<BXObject>(value); }
Ref<BXObject> MWAdaptor::fetchedValueForNumberValue(BXNumber* value, MWAttribute*) { return Ref<BXObject>(value); }
Ref<BXObject> MWAdaptor::fetchedValueForDateValue(BXCalendarDate* value, MWAttribute*) { return Ref<BXObject>(value); }
Ref<BXObject> MWAdaptor::fetchedValueForDataValue(BXData* value, MWAttribute*) { return Ref<BXObject>(value); }

// Needs an attribute. An empty result from the first attempt is ambiguous, so the bytes are
// decoded once more on their own to tell bad text from a factory that wants data.
Ref<BXObject> MWAdaptor::newValueForTextBytes(const void* bytes, size_t length, MWAttribute* attribute) {
    auto encoding = static_cast<BXStringEncoding>(databaseEncoding());
    if (Ref<BXObject> value = attribute->newValueForBytes(bytes, length, encoding)) return value;
    // None from valid text: the value class's factory takes the bytes as data.
    if (BXString::stringWithBytes(bytes, length, encoding)) return attribute->newValueForBytes(bytes, length);
    // Reached only when the bytes do not decode. The entity is named first, the stored procedure
    // only when there is no entity.
    MWEntity* entity = attribute->entity();
    MWStoredProcedure* procedure = attribute->storedProcedure();
    BXException::raise(MWGeneralAdaptorException, "text of attribute \"%@\" of %s \"%@\" is not valid in the database encoding \"%@\"",
                       attribute->name(), entity || !procedure ? "entity" : "stored procedure",
                       entity ? entity->name() : procedure ? procedure->name() : nullptr,
                       BXString::localizedNameOfStringEncoding(encoding));
}

// The text must be present; the attribute may be null and only shapes the message, as in:
// attribute "name" of entity "Employee".
void MWAdaptor::assertValidTextForAttribute(const BXString* text, const MWAttribute* attribute) {
    if (text->isValidUTF8()) return;
    MWEntity* entity = attribute ? attribute->entity() : nullptr;
    std::string label = attribute ? "attribute \"" + attribute->name()->utf8() + "\"" : std::string("a value without attribute");
    if (entity) label += " of entity \"" + entity->name()->utf8() + "\"";
    BXException::raiseWithReason(MWGeneralAdaptorException, "the text for " + label + " is not valid UTF-8");
}

unsigned MWAdaptor::databaseEncoding() {
    // Zero means not yet resolved; after that the connection dictionary is no longer consulted
    // here.
    if (_encoding != 0) return _encoding;
    BXString* name = _connectionDictionary ? _connectionDictionary->stringForKey("databaseEncoding") : nullptr;
    if (!name) return _encoding = BXString::defaultCStringEncoding();
    // The configured name is matched, ignoring case, against localized encoding names;
    // BXStringEncodingNone ends the list.
    for (const BXStringEncoding* encoding = BXString::availableStringEncodings(); *encoding != BXStringEncodingNone; ++encoding) {
        Ref<BXString> localized = BXString::localizedNameOfStringEncoding(*encoding);
        if (localized && localized->caseInsensitiveCompare(name) == BXOrderedSame) return _encoding = *encoding;
    }
    // _encoding is still zero here, so the next call searches again.
    BXException::raise(BXInvalidArgumentException,
                       "%s: illegal value for key 'databaseEncoding' in connection dictionary for adaptor named: '%@'\n",
                       "databaseEncoding", _name);
}
