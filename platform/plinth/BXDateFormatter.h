// BXDateFormatter.h - dates to text by a calendar format, and back, with everyday words.
//
// The format is a calendar format (internal/BXCalendar.h). Without one the formatter takes the
// user default "BXDateFormatString" when it is set, else the calendar dates' default format.
// Dates are shown on the clock of their own zone (plain BXDates in the default zone). Text is
// read in the default time zone unless it names a zone; with natural language allowed, text
// the format does not take may also be everyday words ("today", "tomorrow at noon", "next
// friday", "3 days ago"; internal/BXNaturalLanguageDate.h), counted from the present moment.
// What is read is a BXCalendarDate that keeps the formatter's format.
#ifndef PLINTH_BXDATEFORMATTER_H
#define PLINTH_BXDATEFORMATTER_H

#include "plinth/BXArchiver.h"
#include "plinth/BXFormatter.h"
#include "plinth/PlinthExport.h"

class PLINTH_EXPORT BXDateFormatter : public BXFormatter, public BXCoding {
    BX_CLASS(BXDateFormatter, BXFormatter)

    // The default format, natural language not allowed.
    BXDateFormatter();
    BXDateFormatter* initWithDateFormat(const BXString* format, bool allowNaturalLanguage);
    static Ref<BXDateFormatter> dateFormatterWithDateFormat(const BXString* format, bool allowNaturalLanguage);

    BXString* dateFormat() const noexcept { return _dateFormat.get(); }
    bool allowsNaturalLanguage() const noexcept { return _allowsNaturalLanguage; }

    // Dates of any class; none for other values.
    Ref<BXString> stringForObjectValue(const BXObject* value) const override;
    bool getObjectValue(Ref<BXObject>* value, const BXString* string, Ref<BXString>* errorDescription) const override;

    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    Ref<BXString> _dateFormat;
    bool _allowsNaturalLanguage = false;
};

#endif
