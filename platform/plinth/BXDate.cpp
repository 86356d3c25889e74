// BXDate.cpp - instants in time, exact to the microsecond.
#include "plinth/BXDate.h"

#include "plinth/BXCalendarDate.h"
#include "plinth/BXException.h"
#include "plinth/BXTimeZone.h"
#include "plinth/internal/BXCalendar.h"

#include <chrono>
#include <cmath>
#include <functional>

// Turns clock readings, seconds, timestamp text and archived integers into one count of
// microseconds, and answers differences, order, equality and hash from that count. Seconds given
// as doubles pass through microsecondsOf, which rounds and clamps them, while microsecond counts
// are stored as they come. Arithmetic makes new dates, but the init methods and initWithCoder
// overwrite the count in place. Zones matter only where timestamp text is read and where a
// calendar date is made, which description uses to print in GMT.
BX_DEFINE_CLASS(BXDate, BXObject)

namespace {

long long nowMicroseconds() {
    auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    // The system clock counts from 1970, so the 978307200 seconds up to the reference date come
    // off; at the reference date itself the result is 0.
    return sinceEpoch.count() - BXDate::SecondsFrom1970ToReferenceDate * BXDate::MicrosecondsPerSecond;
}

// Seconds to microseconds, rounded to the nearest and kept within 290,000 years.
long long microsecondsOf(BXTimeInterval seconds) {
    constexpr double limit = 9.0e18;
    // Not-a-number has no place in a whole count, and fmin would answer the limit for it, so it
    // becomes 0, the reference date.
    if (std::isnan(seconds)) return 0;
    double micro = std::round(seconds * 1e6);
    // Clamping comes before the cast, since converting a double beyond the long long range is
    // undefined; 9.0e18 lies below the largest long long, about 9.22e18.
    return static_cast<long long>(std::fmax(-limit, std::fmin(limit, micro)));
}

const BXDate* checkedDate(const BXObject* other) {
    auto date = BXCast<const BXDate>(other);
    if (!date) BXException::raise(BXInvalidArgumentException, "cannot compare a date with %@", other);
    return date;
}

}  // namespace

BXDate::BXDate() : _microseconds(nowMicroseconds()) {}

BXDate* BXDate::init() {
    _microseconds = nowMicroseconds();
    return this;
}

BXDate* BXDate::initWithTimeIntervalSinceReferenceDate(BXTimeInterval seconds) {
    _microseconds = microsecondsOf(seconds);
    return this;
}

BXDate* BXDate::initWithMicrosecondsSinceReferenceDate(long long microseconds) {
    _microseconds = microseconds;
    return this;
}

Ref<BXDate> BXDate::date() { return make<BXDate>(); }

Ref<BXDate> BXDate::dateWithTimeIntervalSinceReferenceDate(BXTimeInterval seconds) {
    auto d = make<BXDate>();
    d->initWithTimeIntervalSinceReferenceDate(seconds);
    return d;
}

Ref<BXDate> BXDate::dateWithTimeIntervalSince1970(BXTimeInterval seconds) {
    return dateWithTimeIntervalSinceReferenceDate(seconds - static_cast<double>(SecondsFrom1970ToReferenceDate));
}

Ref<BXDate> BXDate::dateWithTimeIntervalSinceNow(BXTimeInterval seconds) {
    auto d = make<BXDate>();
    // make has already read the clock, so the offset is added to the present moment.
    d->_microseconds += microsecondsOf(seconds);
    return d;
}

Ref<BXDate> BXDate::dateWithMicrosecondsSinceReferenceDate(long long microseconds) {
    return make<BXDate>(Microseconds{microseconds});
}

Ref<BXDate> BXDate::dateWithTimestampString(std::string_view text, const BXTimeZone* zone) {
    // "YYYY-MM-DD HH:MM:SS", each field at its place, then ".f" to ".ffffff".
    auto digits = [&](size_t at, size_t count, int& value) {
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
    // The length is tested first, so the fixed positions up to index 18 exist before they are
    // read.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' ||
        text[16] != ':' || !digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
        !digits(14, 2, minute) || !digits(17, 2, second))
        return nullptr;
    if (text.size() > 19) {
        size_t fraction = text.size() - 20;
        if (text[19] != '.' || fraction < 1 || fraction > 6 || !digits(20, fraction, microsecond)) return nullptr;
        // Pads the fraction to microseconds: ".25" gives 25 from two digits, then four rounds of
        // ten make 250000.
        for (size_t i = fraction; i < 6; ++i) microsecond *= 10;
    }
    // The month is checked before BXDaysInMonth gets it, and 59 is the last second taken, so a
    // leap second's 60 yields none.
    if (month < 1 || month > 12 || day < 1 || day > internal::BXDaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return nullptr;
    // Holds the default zone until the conversion is done, as `zone` is only a plain pointer to
    // it.
    Ref<BXTimeZone> fallback;
    if (!zone) zone = (fallback = BXTimeZone::defaultTimeZone()).get();
    return make<BXDate>(
        Microseconds{internal::BXMicrosecondsForLocalTime(year, month, day, hour, minute, second, microsecond, zone)});
}

Ref<BXDate> BXDate::distantPast() { return dateWithTimeIntervalSinceReferenceDate(-63113904000.0); }    // 0001-01-01
Ref<BXDate> BXDate::distantFuture() { return dateWithTimeIntervalSinceReferenceDate(63113904000.0); }  // 4001-01-01

BXTimeInterval BXDate::timeIntervalSinceReferenceDate() const noexcept {
    // A double counts whole numbers exactly up to 2^53, here about 285 years of microseconds
    // either side of 2001; further out the last microseconds can get lost.
    return static_cast<double>(_microseconds) / 1e6;
}

BXTimeInterval BXDate::timeIntervalSince1970() const noexcept {
    return timeIntervalSinceReferenceDate() + static_cast<double>(SecondsFrom1970ToReferenceDate);
}

BXTimeInterval BXDate::timeIntervalSinceNow() const { return static_cast<double>(_microseconds - nowMicroseconds()) / 1e6; }

BXTimeInterval BXDate::timeIntervalSinceDate(const BXDate* other) const {
    if (!other) BXException::raise(BXInvalidArgumentException, "no date given");
    // Subtracting the whole counts first keeps the difference exact; only the result is turned
    // into a double.
    return static_cast<double>(_microseconds - other->_microseconds) / 1e6;
}

Ref<BXDate> BXDate::dateByAddingTimeInterval(BXTimeInterval seconds) const {
    return dateWithMicrosecondsSinceReferenceDate(_microseconds + microsecondsOf(seconds));
}

Ref<BXDate> BXDate::earlierDate(const BXDate* other) const {
    // Strictly earlier, so equal instants and a missing date answer the receiver.
    if (other && other->_microseconds < _microseconds) return Ref<BXDate>(const_cast<BXDate*>(other));
    return Ref<BXDate>(const_cast<BXDate*>(this));
}

Ref<BXDate> BXDate::laterDate(const BXDate* other) const {
    if (other && other->_microseconds > _microseconds) return Ref<BXDate>(const_cast<BXDate*>(other));
    return Ref<BXDate>(const_cast<BXDate*>(this));
}

Ref<BXCalendarDate> BXDate::dateWithCalendarFormat(const BXString* format, BXTimeZone* zone) const {
    auto d = make<BXCalendarDate>();
    d->initWithMicrosecondsSinceReferenceDate(_microseconds);
    d->setTimeZone(zone);
    d->setCalendarFormat(format);
    return d;
}

BXComparisonResult BXDate::compare(const BXObject* other) const {
    const BXDate* date = checkedDate(other);
    if (_microseconds == date->_microseconds) return BXOrderedSame;
    return _microseconds < date->_microseconds ? BXOrderedAscending : BXOrderedDescending;
}

bool BXDate::isEqual(const BXObject* other) const {
    auto date = BXCast<const BXDate>(other);
    return date && date->_microseconds == _microseconds;
}

size_t BXDate::hash() const { return std::hash<long long>()(_microseconds); }

Ref<BXString> BXDate::description() const {
    return dateWithCalendarFormat(nullptr, BXTimeZone::timeZoneWithName("GMT"))->description();
}

void BXDate::encodeWithCoder(BXCoder* coder) const { coder->encodeInt(_microseconds); }

Ref<BXObject> BXDate::initWithCoder(BXCoder* coder) {
    _microseconds = coder->decodeInt();
    return Ref<BXObject>(this);
}
