// MWPostgreSQLAdaptor.cpp - the adaptor object, its types and the bundle's classes.
#include "adaptors/postgresql/MWPostgreSQLAdaptor.h"

#include "adaptors/postgresql/MWPostgreSQLChannel.h"
#include "adaptors/postgresql/MWPostgreSQLConnection.h"
#include "adaptors/postgresql/MWPostgreSQLContext.h"
#include "adaptors/postgresql/MWPostgreSQLExpression.h"

#include "model/MWAttribute.h"
#include "model/MWModel.h"
#include "plinth/BXMethod.h"

// Supplies what the access layer asks of the PostgreSQL adaptor: a check of the connection
// settings, contexts, the expression class, and the mapping between database types and value
// classes. Two of the type operations read the same table, types, while the third chooses a type
// from the attribute's own value class, value type and width. registerClasses puts these three
// free functions on the adaptor class as class methods, so they are reached by selector name.
BX_DEFINE_CLASS(MWPostgreSQLAdaptor, MWAdaptor)

void MWPostgreSQLAdaptor::assertConnectionDictionaryIsValid() { mwpostgresql::Connection probe(connectionDictionary()); }

Ref<MWAdaptorContext> MWPostgreSQLAdaptor::createAdaptorContext() {
    auto context = make<MWPostgreSQLContext>();
    context->initWithAdaptor(this);
    return context;
}

BXClass* MWPostgreSQLAdaptor::defaultExpressionClass() { return MWPostgreSQLExpression::staticClass(); }

bool MWPostgreSQLAdaptor::isValidQualifierType(const BXString* typeName, MWModel*) {
    // An attribute without a type is accepted. The comparison is exact, case included.
    return !typeName || typeName->view() != "bytea";
}

Ref<BXString> MWPostgreSQLAdaptor::description() const {
    return BXString::stringWithFormat("<%s 0x%x %@: %s>", className(), static_cast<const void*>(this), name(),
                                      mwpostgresql::connectionDescription(connectionDictionary()));
}

namespace {

// The database types of the adaptor and the value class of each.
constexpr std::pair<std::string_view, std::string_view> types[] = {
    {"smallint", "BXNumber"},      {"integer", "BXNumber"},
    {"bigint", "BXNumber"},        {"real", "BXNumber"},
    {"double precision", "BXNumber"}, {"boolean", "BXNumber"},
    {"numeric", "BXDecimalNumber"}, {"varchar", "BXString"},
    {"char", "BXString"},          {"text", "BXString"},
    {"bytea", "BXData"},           {"timestamptz", "BXCalendarDate"},
    {"timestamp", "BXCalendarDate"}, {"date", "BXCalendarDate"},
};

Ref<BXArray> offeredTypes(MWModel*) {
    auto names = BXMutableArray::array();
    for (const auto& [type, valueClass] : types) names->addObject(BXStr(type));
    return names;
}

Ref<BXString> valueClassForType(BXString* type, MWModel*) {
    // Only the table's own spellings are found: "varchar" gives BXString, while "character
    // varying" gives none.
    for (const auto& [name, valueClass] : types)
        if (type && type->view() == name) return BXStr(valueClass);
    return nullptr;
}

// By the kind of value: exact decimals as numeric, doubles as double precision, other numbers
// as integer or bigint, strings as varchar with a width and text without, dates as timestamptz.
void assignTypeByKindOfValue(MWAttribute* attribute) {
    BXString* valueClass = attribute->valueClassName();
    BXString* valueType = attribute->valueType();
    // Without a value type the code is 'q', so a plain number becomes a bigint.
    char code = valueType && !valueType->isEmpty() ? valueType->view()[0] : 'q';
    std::string_view type;
    switch (attribute->adaptorValueType()) {
    case MWAdaptorNumberType:
        // The value class is tested before the code, so a BXDecimalNumber is numeric whatever its
        // value type says. For other numbers "d" gives double precision, "i" integer and "q"
        // bigint.
        if (valueClass && valueClass->view() == "BXDecimalNumber") type = "numeric";
        else if (code == 'd' || code == 'f') type = "double precision";
        else if (code == 'i' || code == 's' || code == 'c' || code == 'I' || code == 'S' || code == 'C') type = "integer";
        else type = "bigint";
        break;
    case MWAdaptorCharactersType:
        type = attribute->width() ? "varchar" : "text";
        break;
    case MWAdaptorBytesType:
        type = "bytea";
        break;
    case MWAdaptorDateType:
        type = "timestamptz";
        break;
    }
    attribute->setExternalType(BXStr(type));
}

}  // namespace

void MWPostgreSQLAdaptor::registerClasses() {
    BXClass* cls = staticClass();
    // The results are dropped: these calls are made to register the bundle's other classes.
    MWPostgreSQLContext::staticClass();
    MWPostgreSQLChannel::staticClass();
    MWPostgreSQLExpression::staticClass();
    cls->addClassMethod(BXSelectorFromString("externalTypesWithModel:"), BXClassFunction(&offeredTypes));
    // A selector has one colon for each argument of its function, here the type and the model; the
    // two must be changed together.
    cls->addClassMethod(BXSelectorFromString("internalTypeForExternalType:model:"), BXClassFunction(&valueClassForType));
    cls->addClassMethod(BXSelectorFromString("assignExternalTypeForAttribute:"), BXClassFunction(&assignTypeByKindOfValue));
}
