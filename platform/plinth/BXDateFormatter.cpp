// BXDateFormatter.cpp - dates to text by a calendar format, and back, with everyday words.
#include "plinth/BXDateFormatter.h"

#include "plinth/BXCalendarDate.h"
#include "plinth/BXUserDefaults.h"
#include "plinth/internal/BXNaturalLanguageDate.h"

#include <cctype>

// Writes dates as text in a calendar format and reads such text back into calendar dates. The
// constructor and initWithDateFormat choose the format; reading tries it first, then everyday
// words if allowed, and reports a failure through the error description. Archiving stores both
// settings and restores them through initWithDateFormat.
BX_DEFINE_CLASS(BXDateFormatter, BXFormatter)

namespace {

Ref<BXString> defaultDateFormat() {
    if (Ref<BXString> format = BXUserDefaults::standardUserDefaults()->stringForKey("BXDateFormatString"); format && !format->isEmpty())
        return format;
    return Ref<BXString>(BXCalendarDate::defaultCalendarFormat());
}

}  // namespace

BXDateFormatter::BXDateFormatter() : _dateFormat(defaultDateFormat()) {}

BXDateFormatter* BXDateFormatter::initWithDateFormat(const BXString* format, bool allowNaturalLanguage) {
    _dateFormat = format ? Ref<BXString>(BXCast<BXString>(format->copy())) : defaultDateFormat();
    _allowsNaturalLanguage = allowNaturalLanguage;
    return this;
}

Ref<BXDateFormatter> BXDateFormatter::dateFormatterWithDateFormat(const BXString* format, bool allowNaturalLanguage) {
    auto formatter = make<BXDateFormatter>();
    formatter->initWithDateFormat(format, allowNaturalLanguage);
    return formatter;
}

Ref<BXString> BXDateFormatter::stringForObjectValue(const BXObject* value) const {
    // Calendar dates are tested before plain dates, as they too are BXDates and would otherwise be
    // shown in the default zone instead of their own.
    if (auto calendarDate = BXCast<const BXCalendarDate>(value)) return calendarDate->descriptionWithCalendarFormat(_dateFormat.get());
    if (auto date = BXCast<const BXDate>(value)) return date->dateWithCalendarFormat(_dateFormat.get(), nullptr)->description();
    return nullptr;
}

bool BXDateFormatter::getObjectValue(Ref<BXObject>* value, const BXString* string, Ref<BXString>* errorDescription) const {
    std::string_view text = string ? string->view() : std::string_view();
    bool blank = true;
    for (char c : text) blank = blank && std::isspace(static_cast<unsigned char>(c));
    // Empty or blank text counts as no date: it succeeds and sets the value to none.
    if (blank) {
        if (value) *value = nullptr;
        return true;
    }
    Ref<BXCalendarDate> date = BXCalendarDate::dateWithString(string, _dateFormat.get());
    if (!date && _allowsNaturalLanguage) {
        date = internal::BXDateFromNaturalLanguage(text, BXCalendarDate::calendarDate());
        // The format played no part in reading the words, so the date is given it here.
        if (date) date->setCalendarFormat(_dateFormat.get());
    }
    if (!date) return fail(errorDescription, BXString::stringWithFormat("invalid date \"%s\" for format \"%@\"", text, _dateFormat));
    if (value) *value = date;
    return true;
}

void BXDateFormatter::encodeWithCoder(BXCoder* coder) const {
    coder->encodeObject(_dateFormat);
    coder->encodeBool(_allowsNaturalLanguage);
}

Ref<BXObject> BXDateFormatter::initWithCoder(BXCoder* coder) {
    Ref<BXString> format = coder->decodeObjectOfClass<BXString>();
    // The format is decoded in its own statement, since it was written before the flag and must be
    // read first; a missing one selects the default.
    initWithDateFormat(format, coder->decodeBool());
    return Ref<BXObject>(this);
}
