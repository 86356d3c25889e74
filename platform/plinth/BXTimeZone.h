// BXTimeZone.h - time zones from the system's tz database, and their detail records.
//
// A calendar date is an instant shown in a time zone. A zone is either a named zone of the tz
// database ("Europe/Paris", "America/New_York", "UTC"), whose offset and abbreviation change
// over history and with daylight saving time, or a fixed offset from GMT, named "GMT" or
// "GMT+0130" / "GMT-0500" (with seconds, "GMT+013015", when the offset has them). Both kinds
// are found again by their name, so a zone written to a model file by name reads back as the
// same zone. Zones are shared: asking twice for one name answers the same object.
//
// The default time zone is the local one until a program sets another. The local zone is the
// one the TZ environment variable names, else the system's configured zone, else GMT.
//
// A BXTimeZoneDetail tells what a zone is at one instant: offset, abbreviation and whether
// daylight saving time is in effect.
//
// Wall-clock times are turned into instants by one rule (BXTimeZone::secondsSince1970ForLocalTime):
// a time that a zone skips when its clocks go forward is read with the offset from before the
// change, so it lands as far after the change as it was written after it (02:30 on the night
// Paris moves from 02:00 to 03:00 becomes 03:30 summer time); a time that occurs twice when
// the clocks go back is the first of the two (the one still in summer time).
#ifndef PLINTH_BXTIMEZONE_H
#define PLINTH_BXTIMEZONE_H

#include "plinth/BXArchiver.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"
#include "plinth/PlinthExport.h"

#include <string>
#include <string_view>

namespace date {
class time_zone;
}

class BXArray;
class BXDate;
class BXDictionary;
class BXTimeZoneDetail;

class PLINTH_EXPORT BXTimeZone : public BXObject, public BXCoding {
    BX_CLASS(BXTimeZone, BXObject)

    // GMT.
    BXTimeZone();

    // A zone of the tz database, or a fixed offset written "GMT+hhmm"; none for other names.
    static Ref<BXTimeZone> timeZoneWithName(std::string_view name);
    static Ref<BXTimeZone> timeZoneWithName(const BXString* name);
    // The zone that abbreviationDictionary() gives for an abbreviation ("EST", "CEST"); none
    // for an abbreviation it does not list.
    static Ref<BXTimeZone> timeZoneWithAbbreviation(std::string_view abbreviation);
    static Ref<BXTimeZone> timeZoneWithAbbreviation(const BXString* abbreviation);
    // A fixed offset; whole minutes are the usual case. Raises BXInvalidArgumentException
    // beyond 18 hours either way.
    static Ref<BXTimeZone> timeZoneForSecondsFromGMT(int seconds);
    static Ref<BXTimeZone> localTimeZone();
    static Ref<BXTimeZone> defaultTimeZone();
    // None goes back to the local time zone.
    static void setDefaultTimeZone(BXTimeZone* zone);
    // Names of the tz database's zones, sorted.
    static Ref<BXArray> knownTimeZoneNames();
    // The known names grouped by region (the part before the first "/"; names without one,
    // such as "UTC", form one group), groups sorted by region: an array of arrays of names.
    static Ref<BXArray> timeZoneArray();
    // Common abbreviations and the zone each stands for, sorted by abbreviation.
    static Ref<BXDictionary> abbreviationDictionary();

    BXString* name() const noexcept { return _name.get(); }
    BXString* timeZoneName() const noexcept { return _name.get(); }
    bool isFixedOffset() const noexcept { return _zone == nullptr; }
    // Whether the zone has one offset for all time: a fixed offset, or a database zone that
    // never changes it ("GMT", "UTC"), whose wall-clock times convert by arithmetic.
    bool hasConstantOffset() const noexcept { return _zone == nullptr || _constantOffset; }

    // At the present moment, or at a given date (none means now).
    int secondsFromGMT() const;
    int secondsFromGMTForDate(const BXDate* date) const;
    Ref<BXString> abbreviation() const;
    Ref<BXString> abbreviationForDate(const BXDate* date) const;
    bool isDaylightSavingTime() const;
    bool isDaylightSavingTimeForDate(const BXDate* date) const;
    Ref<BXTimeZoneDetail> timeZoneDetailForDate(const BXDate* date) const;
    // The distinct details the zone has had, in order of first use.
    Ref<BXArray> timeZoneDetailArray() const;

    // What the zone is at an instant given as seconds since 1970-01-01 00:00 UTC.
    struct Offset {
        int secondsFromGMT = 0;
        bool isDaylightSavingTime = false;
        std::string abbreviation;
    };
    Offset offsetAtSecondsSince1970(long long seconds) const;
    // The instant (seconds since 1970 UTC) of a wall-clock time given as seconds since 1970 on
    // the zone's clock, by the rule in the file comment.
    long long secondsSince1970ForLocalTime(long long localSeconds) const;

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override { return _name->hash(); }
    Ref<BXString> description() const override { return _name; }
    // Archived by name; reading answers the shared zone of that name, and raises
    // BXInvalidArgumentException for a name this system's database does not know.
    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    BXTimeZone(Ref<BXString> name, const date::time_zone* zone, int fixedOffset);
    static Ref<BXTimeZone> fixedOffsetNamed(std::string_view name);

    Ref<BXString> _name;
    const date::time_zone* _zone = nullptr;  // the database's; none for a fixed offset
    int _fixedOffset = 0;                    // also the offset of a database zone that never changes it
    bool _constantOffset = false;            // a database zone with one offset for all time
};

class PLINTH_EXPORT BXTimeZoneDetail : public BXObject, public BXCoding {
    BX_CLASS(BXTimeZoneDetail, BXObject)

    // GMT, standard time.
    BXTimeZoneDetail();
    BXTimeZoneDetail(BXString* timeZoneName, int secondsFromGMT, BXString* abbreviation, bool isDaylightSavingTime);

    int secondsFromGMT() const noexcept { return _secondsFromGMT; }
    BXString* abbreviation() const noexcept { return _abbreviation.get(); }
    bool isDaylightSavingTime() const noexcept { return _isDaylightSavingTime; }
    // Name of the zone the detail belongs to.
    BXString* timeZoneName() const noexcept { return _timeZoneName.get(); }
    // The same under the names the Java classes use.
    int timeZoneSecondsFromGMT() const noexcept { return _secondsFromGMT; }
    BXString* timeZoneAbbreviation() const noexcept { return _abbreviation.get(); }
    bool isDaylightSavingTimeZone() const noexcept { return _isDaylightSavingTime; }

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    // "Europe/Paris CEST +0200 daylight saving time"
    Ref<BXString> description() const override;

    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    Ref<BXString> _timeZoneName;
    int _secondsFromGMT = 0;
    Ref<BXString> _abbreviation;
    bool _isDaylightSavingTime = false;
};

#endif
