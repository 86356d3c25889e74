// MWAttributeValues.cpp - values of an attribute: made from raw bytes, converted, validated.
//
// Adaptor channels build one value per fetched column with `newValueForBytes` (the value class is
// resolved once and cached; the factory operation when its name is set). Before a save,
// `validateValue` converts text to the value class where it can (never rounding a decimal) and
// checks nulls and widths;
// `adaptorValueByConvertingAttributeValue` gives the adaptor a value of the kind it expects.
//
// A value class's factory is a class operation called by name. Its argument is a data object, a
// string, or (MWFactoryMethodArgumentIsBytes) a data object holding the bytes followed by their
// length as a number, since operations called by name take objects.
#include "model/MWAttribute.h"

#include "model/MWEntity.h"
#include "model/MWStoredProcedure.h"

#include "control/MWClassDescription.h"
#include "control/MWNull.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXData.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXNumber.h"
#include "plinth/BXTimeZone.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace {

BXString* parentName(const BXObject* parent) {
    if (auto entity = BXCast<const MWEntity>(parent)) return entity->name();
    if (auto procedure = BXCast<const MWStoredProcedure>(parent)) return procedure->name();
    return nullptr;
}

bool isKind(const BXObject* value, std::string_view className) {
    BXClass* cls = BXClassFromString(className);
    return value && cls && value->isKindOfClass(cls);
}

// The value of decimal text as its sign, its significant digits and the power of ten of the last
// of them, so "1200", "1.2e3" and " 01200.00" all read as {+, "12", 2}; zero has no digits.
// None for text that is not plain or exponent notation.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
    bool operator==(const DecimalDigits&) const = default;
};

std::optional<DecimalDigits> decimalDigits(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    DecimalDigits value;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) value.negative = text[i++] == '-';
    bool seenPoint = false, seenDigit = false;
    for (; i < text.size() && (digit(text[i]) || (text[i] == '.' && !seenPoint)); ++i) {
        if (text[i] == '.') {
            seenPoint = true;
            continue;
        }
        seenDigit = true;
        if (!value.digits.empty() || text[i] != '0') value.digits += text[i];
        if (seenPoint) --value.exponent;
    }
    if (!seenDigit) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (i == text.size()) return std::nullopt;
        long long shift = 0;
        for (; i < text.size() && digit(text[i]); ++i) shift = std::min(shift * 10 + (text[i] - '0'), 1'000'000'000LL);
        value.exponent += negativeExponent ? -shift : shift;
    }
    if (i != text.size()) return std::nullopt;
    while (!value.digits.empty() && value.digits.back() == '0') {
        value.digits.pop_back();
        ++value.exponent;
    }
    if (value.digits.empty()) return DecimalDigits{};
    return value;
}

// A decimal number holding exactly the value of the text: none when the text is not a number or
// needs more digits than a decimal number keeps, so a value is never saved rounded.
Ref<BXDecimalNumber> exactDecimalNumber(const BXString* text) {
    Ref<BXDecimalNumber> number = BXDecimalNumber::decimalNumberWithString(text);
    if (!number || number->isNotANumber()) return number;
    std::optional<DecimalDigits> given = decimalDigits(text->view());
    return given && given == decimalDigits(number->description()->view()) ? number : nullptr;
}

}  // namespace

BXClass* MWAttribute::valueClass() {
    if (BXClass* cached = _valueClass.load(std::memory_order_acquire)) return cached;
    // None is not kept: the class may be registered later, by a bundle that loads.
    BXClass* named = _valueClassName ? BXClassFromString(_valueClassName) : nullptr;
    if (named) _valueClass.store(named, std::memory_order_release);
    return named;
}

namespace {

Ref<BXObject> callFactory(BXClass* cls, BXSelector factory, std::initializer_list<BXObject*> arguments,
                          const BXString* attributeName) {
    const BXInvoker* invoker = cls->classMethodForSelector(factory);
    if (!invoker)
        BXException::raise(BXInvalidArgumentException, "value class \"%@\" of attribute \"%@\" has no operation \"%s\"",
                           BXStringFromClass(cls), attributeName, factory);
    Ref<BXObject> value = (*invoker)(nullptr, BXArguments(arguments.begin(), arguments.size()));
    // A value read from a database is only ever of the attribute's value class: a factory that
    // makes objects from the bytes themselves (an unarchiver) must not hand out anything else.
    if (value && !value->isKindOfClass(cls))
        BXException::raise(BXInvalidArgumentException,
                           "value factory \"%s\" of attribute \"%@\" made a \"%@\", not a value of its class \"%@\"",
                           factory, attributeName, value->className(), BXStringFromClass(cls));
    return value;
}

Ref<BXString> stringFromBytes(const void* bytes, size_t length, unsigned encoding) {
    Ref<BXString> string = make<BXString>();
    BXString* made = encoding == 0 ? string->initWithCString(static_cast<const char*>(bytes), length)
                                   : string->initWithBytes(bytes, length, static_cast<BXStringEncoding>(encoding));
    return Ref<BXString>(made);
}

}  // namespace

Ref<BXObject> MWAttribute::newValueForBytes(const void* bytes, size_t length) {
    BXClass* cls = cachedValueClass(BXData::staticClass());
    bool isData = cls == BXData::staticClass();
    bool hasFactory = static_cast<bool>(_valueFactoryMethod);
    Ref<BXData> data;
    if (isData || _argumentType == MWFactoryMethodArgumentIsBXData || !hasFactory) {
        data = BXData::dataWithBytes(bytes, length);
        if (isData || !hasFactory) return data;
    }
    switch (_argumentType) {
    case MWFactoryMethodArgumentIsBXData:
        return callFactory(cls, _valueFactoryMethod, {data}, _name);
    case MWFactoryMethodArgumentIsBytes:
        return callFactory(cls, _valueFactoryMethod,
                           {BXData::dataWithBytes(bytes, length), BXNumber::numberWithUnsignedLongLong(length)}, _name);
    case MWFactoryMethodArgumentIsBXString:
        break;  // strings are made by the encoding form
    }
    return nullptr;
}

Ref<BXObject> MWAttribute::newValueForBytes(const void* bytes, size_t length, unsigned encoding) {
    BXClass* cls = cachedValueClass(BXString::staticClass());
    bool hasFactory = static_cast<bool>(_valueFactoryMethod);
    if (cls == BXString::staticClass()) return stringFromBytes(bytes, length, encoding);
    if (_argumentType == MWFactoryMethodArgumentIsBXString || !hasFactory) {
        Ref<BXString> string = stringFromBytes(bytes, length, encoding);
        if (!hasFactory || !string) return string;
        return callFactory(cls, _valueFactoryMethod, {string}, _name);
    }
    if (_argumentType == MWFactoryMethodArgumentIsBytes)
        return callFactory(cls, _valueFactoryMethod,
                           {BXData::dataWithBytes(bytes, length), BXNumber::numberWithUnsignedLongLong(length)}, _name);
    return nullptr;
}

Ref<BXObject> MWAttribute::newDateForYear(int year, int month, int day, int hour, int minute, int second,
                                          int millisecond, BXTimeZone* timeZone) {
    Ref<BXTimeZone> server = _serverTimeZone ? _serverTimeZone : BXTimeZone::localTimeZone();
    Ref<BXCalendarDate> date =
        BXCalendarDate::dateWithYear(year, month, day, hour, minute, second, timeZone ? timeZone : server.get());
    if (timeZone) date->setTimeZone(server);
    date->setMilliseconds(millisecond);
    return date;
}

MWAdaptorValueType MWAttribute::adaptorValueType() const {
    if (!_valueClassName || _valueClassName->isEqualToString("BXData")) return MWAdaptorBytesType;
    if (_valueClassName->isEqualToString("BXString")) return MWAdaptorCharactersType;
    if (_valueClassName->isEqualToString("BXNumber") || _valueClassName->isEqualToString("BXDecimalNumber"))
        return MWAdaptorNumberType;
    if (_valueClassName->isEqualToString("BXCalendarDate")) return MWAdaptorDateType;
    return _argumentType == MWFactoryMethodArgumentIsBXString ? MWAdaptorCharactersType : MWAdaptorBytesType;
}

Ref<BXObject> MWAttribute::adaptorValueByConvertingAttributeValue(BXObject* value) {
    Ref<BXObject> converted(value);
    if (_adaptorValueConversionMethod && value) converted = value->performSelector(_adaptorValueConversionMethod);
    static constexpr std::string_view kinds[] = {"BXNumber", "BXString", "BXData", "BXCalendarDate"};
    static constexpr std::string_view words[] = {"Number", "Characters", "Bytes", "Date"};
    MWAdaptorValueType type = adaptorValueType();
    if (isKind(converted, kinds[type])) return converted;
    BXException::raise(BXInvalidArgumentException,
                       "%@ -- %@ 0x%x: unable to convert value of class %@ for attribute  %@ in entity %@ to adaptor "
                       "type MWAdaptor%s",
                       BXStr("adaptorValueByConvertingAttributeValue:"), BXStr(className()), this,
                       converted ? BXStr(converted->className()) : BXStr("(null)"), _name, parentName(_parent),
                       std::string(words[type]) + "Type");
}

Ref<BXException> MWAttribute::validateValue(Ref<BXObject>& value) {
    MWEntity* owner = entity();
    if (MWIsNull(value)) {
        // A key may still be generated when the object is saved.
        Ref<BXArray> keys = owner ? owner->primaryKeyAttributes() : nullptr;
        if (_flags.allowsNull || (keys && keys->containsObjectIdenticalTo(this))) return nullptr;
        return validationExceptionWithFormat("The '%@' property is not allowed to be NULL", _name);
    }
    BXClass* cls = _valueClassName ? BXClassFromString(_valueClassName) : nullptr;
    if (!cls) return nullptr;
    auto conversionError = [&] {
        return validationExceptionWithFormat(
            "Error encountered converting value of class %@ to type specified in attribute '%@' of entity '%@'",
            BXStr(value->className()), _name, parentName(_parent));
    };
    Ref<BXObject> converted = value;
    if (!value->isKindOfClass(cls)) {
        try {
            Ref<BXString> text = value->description();
            if (cls == BXNumber::staticClass()) {
                char type = _valueType && !_valueType->isEmpty() ? _valueType->utf8().front() : 0;
                converted = Ref<BXObject>(internal::numberWithString(text, type));
            } else if (cls == BXDecimalNumber::staticClass()) {
                converted = Ref<BXObject>(exactDecimalNumber(text));
            }
        } catch (const BXException&) {
            return conversionError();
        }
        if (!converted) return conversionError();
    }
    Ref<BXObject> adaptorValue;
    try {
        adaptorValue = adaptorValueByConvertingAttributeValue(converted);
    } catch (const BXException&) {
        return conversionError();
    }
    if (_width) {
        size_t length = 0;
        if (auto string = BXCast<BXString>(adaptorValue)) length = string->length();
        else if (auto data = BXCast<BXData>(adaptorValue)) length = data->length();
        if (length > _width)
            return validationExceptionWithFormat("Value for attribute '%@' exceeds maximum length of %d characters", _name,
                                                 _width);
    }
    value = converted;
    return nullptr;
}
