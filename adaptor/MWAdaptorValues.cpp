// MWAdaptorValues.cpp - values as a fetch answers them, and the string encoding of the database.
#include "adaptor/MWAdaptor.h"

#include "control/MWNull.h"
#include "model/MWAttribute.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXData.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXStringEncoding.h"

Ref<BXObject> MWAdaptor::fetchedValueForValue(BXObject* value, MWAttribute* attribute) {
    if (delegateRespondsTo(MWAdaptorDelegateProcessValue))
        if (Ref<BXObject> delegate = _delegate.load())
            return delegate->performSelector(BXSelectorFromString("adaptor:fetchedValueForValue:attribute:"),
                                             {this, value, attribute});
    if (!value || value == MWNull::null()) return Ref<BXObject>(value);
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

unsigned MWAdaptor::databaseEncoding() {
    if (_encoding != 0) return _encoding;
    BXString* name = _connectionDictionary ? _connectionDictionary->stringForKey("databaseEncoding") : nullptr;
    if (!name) return _encoding = BXString::defaultCStringEncoding();
    for (const BXStringEncoding* encoding = BXString::availableStringEncodings(); *encoding != BXStringEncodingNone; ++encoding) {
        Ref<BXString> localized = BXString::localizedNameOfStringEncoding(*encoding);
        if (localized && localized->caseInsensitiveCompare(name) == BXOrderedSame) return _encoding = *encoding;
    }
    BXException::raise(BXInvalidArgumentException,
                       "%s: illegal value for key 'databaseEncoding' in connection dictionary for adaptor named: '%@'\n",
                       "databaseEncoding", _name);
}
