// BXDate.h - instants in time, exact to the microsecond.
//
// A date is a count of microseconds since the reference date, 2001-01-01 00:00:00 UTC. Whole
// numbers keep what database timestamps hold exactly (milliseconds and microseconds), so a
// date fetched, compared and written back is the same date; intervals in seconds (doubles) are
// offered as well, for arithmetic and for callers that think in seconds. A BXDate has no time
// zone: BXCalendarDate adds one for display and for calendar arithmetic. Dates compare, test
// equal and hash by instant, whatever their class.
#ifndef PLINTH_BXDATE_H
#define PLINTH_BXDATE_H

#include "plinth/BXArchiver.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"
#include "plinth/PlinthExport.h"

#include <string_view>

class BXCalendarDate;
class BXTimeZone;

// Seconds, with fractions.
using BXTimeInterval = double;

class PLINTH_EXPORT BXDate : public BXObject, public BXCoding {
    BX_CLASS(BXDate, BXObject)

    static constexpr long long SecondsFrom1970ToReferenceDate = 978307200;
    static constexpr long long MicrosecondsPerSecond = 1000000;

    // The present moment.
    BXDate();
    // An instant given in microseconds since the reference date (no clock is read).
    struct Microseconds {
        long long sinceReferenceDate;
    };
    explicit BXDate(Microseconds microseconds) noexcept : _microseconds(microseconds.sinceReferenceDate) {}
    BXDate* init();
    BXDate* initWithTimeIntervalSinceReferenceDate(BXTimeInterval seconds);
    BXDate* initWithMicrosecondsSinceReferenceDate(long long microseconds);

    static Ref<BXDate> date();
    static Ref<BXDate> dateWithTimeIntervalSinceReferenceDate(BXTimeInterval seconds);
    static Ref<BXDate> dateWithTimeIntervalSince1970(BXTimeInterval seconds);
    static Ref<BXDate> dateWithTimeIntervalSinceNow(BXTimeInterval seconds);
    static Ref<BXDate> dateWithMicrosecondsSinceReferenceDate(long long microseconds);
    // A timestamp as databases write it, "2026-12-24 16:02:53" (or with "T" between day and
    // time) with an optional fraction of up to six digits (".25", ".123456"), read as a
    // wall-clock time in `zone` (none: the default time zone). None for text of another form and
    // for a day or time that does not exist.
    static Ref<BXDate> dateWithTimestampString(std::string_view text, const BXTimeZone* zone);
    // Year 1 and year 4001, for "long ago" and "never".
    static Ref<BXDate> distantPast();
    static Ref<BXDate> distantFuture();

    long long microsecondsSinceReferenceDate() const noexcept { return _microseconds; }
    BXTimeInterval timeIntervalSinceReferenceDate() const noexcept;
    BXTimeInterval timeIntervalSince1970() const noexcept;
    BXTimeInterval timeIntervalSinceNow() const;
    BXTimeInterval timeIntervalSinceDate(const BXDate* other) const;

    // A date of the receiver's kind (a calendar date keeps its zone and format).
    virtual Ref<BXDate> dateByAddingTimeInterval(BXTimeInterval seconds) const;
    Ref<BXDate> earlierDate(const BXDate* other) const;
    Ref<BXDate> laterDate(const BXDate* other) const;
    // The same instant as a calendar date in a zone (none: the default zone) with a format
    // (none: the default calendar format).
    Ref<BXCalendarDate> dateWithCalendarFormat(const BXString* format, BXTimeZone* zone) const;

    bool isEqualToDate(const BXDate* other) const noexcept { return other && other->_microseconds == _microseconds; }
    BXComparisonResult compare(const BXObject* other) const override;
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    // "2001-01-01 00:00:00 +0000" (the instant in GMT).
    Ref<BXString> description() const override;

    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

protected:
    long long _microseconds = 0;
};

#endif
