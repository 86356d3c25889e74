// RecordingAdaptor.h - the adaptor of the test bundle "RecordingMWAdaptor.framework".
//
// A concrete adaptor that talks to no database: it records the name of each operation the
// access layer sends it, in order, and answers fixed values. Tests read the record by name
// ("recordedCalls"), since they are not linked with the bundle's code. Its class operations
// (registered by name) give every attribute an external type from its kind of value. It leaves
// `isValidQualifierType` to the abstract class, so tests see the must-implement error of a
// concrete adaptor.
#ifndef TESTS_ADAPTOR_RECORDINGADAPTOR_H
#define TESTS_ADAPTOR_RECORDINGADAPTOR_H

#include "adaptor/MWAdaptor.h"

class RecordingAdaptor : public MWAdaptor {
    BX_CLASS(RecordingAdaptor, MWAdaptor)

    RecordingAdaptor() = default;

    // The operations received so far, oldest first.
    Ref<BXArray> recordedCalls() const { return _calls; }
    void record(std::string_view operation) { _calls->addObject(BXStr(operation)); }

    void assertConnectionDictionaryIsValid() override;
    BXClass* defaultExpressionClass() override;
    // Strings come back cut to the attribute's width, as a fixed-width column holds them.
    Ref<BXObject> fetchedValueForStringValue(BXString* value, MWAttribute* attribute) override;
    Ref<BXObject> fetchedValueForNumberValue(BXNumber* value, MWAttribute* attribute) override;
    Ref<BXObject> fetchedValueForDateValue(BXCalendarDate* value, MWAttribute* attribute) override;
    Ref<BXObject> fetchedValueForDataValue(BXData* value, MWAttribute* attribute) override;

    // Registers the adaptor class and its operations called by name.
    static void registerClass();

private:
    Ref<BXMutableArray> _calls = BXMutableArray::array();
};

#endif
