// BXTimeZone.cpp - time zones from the system's tz database, and their detail records.
//
// Named zones come from date-tz, which reads the operating system's compiled tz database;
// its zone objects live as long as the process, so a BXTimeZone only points at one. Zones are
// kept by name in one registry, so each name has one shared object.
#include "plinth/BXTimeZone.h"

#include "plinth/BXArray.h"
#include "plinth/BXDate.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>

BX_DEFINE_CLASS(BXTimeZone, BXObject)
BX_DEFINE_CLASS(BXTimeZoneDetail, BXObject)

namespace {

// The tz database covers years -32767 to 32767; instants beyond are asked about nearer home.
constexpr long long FarestAsked = 900000000000LL;  // about 28500 years from 1970
// In seconds, inclusive either way. Parsed names, requested offsets and archived details are all
// held to this one limit.
constexpr int LargestOffset = 18 * 3600;

// Applied only to the instant the database is asked about; callers keep the unclamped value for
// their own arithmetic.
long long clampedSeconds(long long seconds) { return std::clamp(seconds, -FarestAsked, FarestAsked); }

// `lock` guards both `zones` and `defaultZone`. It is not recursive, so it must not be held while
// calling anything that looks up a zone. The transparent comparator lets a string_view search the
// map without building a string.
struct Registry {
    std::mutex lock;
    std::map<std::string, BXTimeZone*, std::less<>> zones;  // shared zones, never freed
    Ref<BXTimeZone> defaultZone;
};

Registry& registry() {
    // Allocated and never deleted, so zones can still be looked up while static objects are being
    // destroyed at exit.
    static Registry* const shared = new Registry;  // lives until the process ends
    return *shared;
}

// "+0100", "-0530", "+013015" (seconds only when there are any).
std::string offsetText(int seconds) {
    char buffer[16];
    // The sign is taken off first because division and remainder of a negative number would give
    // negative fields: -19800 is written as "-", 5 hours and 30 minutes.
    int magnitude = seconds < 0 ? -seconds : seconds;
    int h = magnitude / 3600, m = magnitude / 60 % 60, s = magnitude % 60;
    if (s) std::snprintf(buffer, sizeof buffer, "%c%02d%02d%02d", seconds < 0 ? '-' : '+', h, m, s);
    else std::snprintf(buffer, sizeof buffer, "%c%02d%02d", seconds < 0 ? '-' : '+', h, m);
    return buffer;
}

// Gives the one canonical spelling of an offset, under which fixed zones are registered. Zero has
// no sign or digits.
std::string fixedOffsetName(int seconds) { return seconds == 0 ? "GMT" : "GMT" + offsetText(seconds); }

// Reads "GMT", "GMT+hhmm", "GMT+hh:mm" or "GMT+hhmmss" (either sign).
bool parseFixedOffsetName(std::string_view name, int& seconds) {
    if (!name.starts_with("GMT")) return false;
    name.remove_prefix(3);
    if (name.empty()) {
        seconds = 0;
        return true;
    }
    if (name.front() != '+' && name.front() != '-') return false;
    bool negative = name.front() == '-';
    name.remove_prefix(1);
    std::string digits;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] >= '0' && name[i] <= '9') digits.push_back(name[i]);
        else if (name[i] != ':' || i != 2) return false;
    }
    if (digits.size() != 4 && digits.size() != 6) return false;
    // Only digits were collected and the count is checked, so stoi cannot throw here.
    int h = std::stoi(digits.substr(0, 2)), m = std::stoi(digits.substr(2, 2));
    int s = digits.size() == 6 ? std::stoi(digits.substr(4, 2)) : 0;
    if (m > 59 || s > 59) return false;
    seconds = (h * 3600 + m * 60 + s) * (negative ? -1 : 1);
    // "GMT+18:00" gives 64800 and passes; "GMT+18:01" gives 64860 and is refused.
    return seconds >= -LargestOffset && seconds <= LargestOffset;
}

const date::time_zone* databaseZone(std::string_view name) {
    if (name.empty()) return nullptr;
    // The date library reports an unknown zone by throwing; turning that into null lets
    // `timeZoneWithName` go on to the fixed-offset spelling.
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;  // not a zone of the database (or no database at all)
    }
}

// Seconds since 1970 of a date, or of the present moment when the date is null.
long long secondsOf(const BXDate* date) {
    long long micro = date ? date->microsecondsSinceReferenceDate() : BXDate::date()->microsecondsSinceReferenceDate();
    // Division truncates toward zero, which would put instants before the reference date one
    // second late: -1500000 microseconds divides to -1, and the negative remainder lowers it to
    // -2.
    long long seconds = micro / 1000000 - (micro % 1000000 < 0 ? 1 : 0);  // floor
    return seconds + BXDate::SecondsFrom1970ToReferenceDate;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Finding zones

BXTimeZone::BXTimeZone() : _name(BXStr("GMT")) {}

BXTimeZone::BXTimeZone(Ref<BXString> name, const date::time_zone* zone, int fixedOffset)
    : _name(std::move(name)), _zone(zone), _fixedOffset(fixedOffset) {
    if (!zone) return;
    // A database zone that never changes its offset ("GMT", "UTC", "Etc/GMT-1") turns wall-clock
    // times into instants by that offset, without asking the database each time.
    date::sys_info first = zone->get_info(date::sys_seconds{std::chrono::seconds{-FarestAsked}});
    // The period in force at the earliest instant asked about also reaches the latest one, so no
    // change lies between them. Otherwise `_fixedOffset` keeps the value passed in and is not
    // consulted for this zone.
    if (first.end >= date::sys_seconds{std::chrono::seconds{FarestAsked}}) {
        _constantOffset = true;
        _fixedOffset = static_cast<int>(first.offset.count());
    }
}

Ref<BXTimeZone> BXTimeZone::timeZoneWithName(std::string_view name) {
    Registry& r = registry();
    {
        std::lock_guard guard(r.lock);
        if (auto it = r.zones.find(name); it != r.zones.end()) return Ref<BXTimeZone>(it->second);
    }
    Ref<BXTimeZone> made;
    if (const date::time_zone* zone = databaseZone(name)) {
        made = Ref<BXTimeZone>(new BXTimeZone(BXStr(zone->name()), zone, 0));
    } else {
        int seconds = 0;
        if (!parseFixedOffsetName(name, seconds)) return nullptr;
        // "GMT+01:00" and "GMT+0100" are one zone, under the second spelling.
        std::string canonical = fixedOffsetName(seconds);
        if (canonical != name) return timeZoneWithName(canonical);
        made = Ref<BXTimeZone>(new BXTimeZone(BXStr(canonical), nullptr, seconds));
    }
    std::lock_guard guard(r.lock);
    auto [it, inserted] = r.zones.emplace(std::string(name), nullptr);
    if (inserted) it->second = BXKeepForProcess(std::move(made));  // the registry's count; shared zones are never freed
    return Ref<BXTimeZone>(it->second);
}

Ref<BXTimeZone> BXTimeZone::timeZoneWithName(const BXString* name) {
    return name ? timeZoneWithName(name->view()) : nullptr;
}

// Answers a whole named zone, not the offset the letters suggest: "EST" and "EDT" both give
// America/New_York, whose offset still depends on the date.
Ref<BXTimeZone> BXTimeZone::timeZoneWithAbbreviation(std::string_view abbreviation) {
    Ref<BXDictionary> abbreviations = abbreviationDictionary();
    BXString* name = abbreviations->stringForKey(abbreviation);
    return name ? timeZoneWithName(name) : nullptr;
}

Ref<BXTimeZone> BXTimeZone::timeZoneWithAbbreviation(const BXString* abbreviation) {
    return abbreviation ? timeZoneWithAbbreviation(abbreviation->view()) : nullptr;
}

Ref<BXTimeZone> BXTimeZone::timeZoneForSecondsFromGMT(int seconds) {
    // Checked here to raise an exception; `timeZoneWithName` would only answer null for such an
    // offset.
    if (seconds < -LargestOffset || seconds > LargestOffset)
        BXException::raise(BXInvalidArgumentException, "offset of %d seconds is beyond 18 hours", seconds);
    // Going through the name shares one object with callers who ask by name. For 0 the name is
    // "GMT", which the database answers if it has that zone, so `isFixedOffset` may be false while
    // `hasConstantOffset` is still true.
    return timeZoneWithName(fixedOffsetName(seconds));
}

Ref<BXTimeZone> BXTimeZone::localTimeZone() {
    static BXTimeZone* const local = [] {
        Ref<BXTimeZone> zone;
        // TZ names a zone as "Europe/Paris", ":Europe/Paris" or a path into the zone files.
        if (const char* tz = std::getenv("TZ"); tz && *tz) {
            std::string_view name = tz;
            if (name.front() == ':') name.remove_prefix(1);
            if (size_t at = name.find("zoneinfo/"); name.starts_with("/") && at != std::string_view::npos)
                name.remove_prefix(at + 9);
            zone = timeZoneWithName(name);
        }
        if (!zone) {
            try {
                zone = timeZoneWithName(date::current_zone()->name());
            } catch (const std::exception&) {
                // No zone configured, or no database: GMT below.
            }
        }
        if (!zone) zone = timeZoneWithName("GMT");
        return BXKeepForProcess(std::move(zone));
    }();
    return Ref<BXTimeZone>(local);
}

Ref<BXTimeZone> BXTimeZone::defaultTimeZone() {
    Registry& r = registry();
    {
        // The guard's block must end before `localTimeZone` is called, since its first use takes
        // the same lock through `timeZoneWithName` and would deadlock.
        std::lock_guard guard(r.lock);
        if (r.defaultZone) return r.defaultZone;
    }
    return localTimeZone();
}

void BXTimeZone::setDefaultTimeZone(BXTimeZone* zone) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.defaultZone = zone;
}

Ref<BXArray> BXTimeZone::knownTimeZoneNames() {
    // The set both sorts the names, by byte value, and removes duplicates.
    std::set<std::string> names;
    try {
        for (const date::time_zone& zone : date::get_tzdb().zones) names.insert(zone.name());
    } catch (const std::exception&) {
        // No database: no names.
    }
    // Files of the zone directory that are not zones of their own.
    names.erase("localtime");
    names.erase("posixrules");
    auto list = make<BXMutableArray>();
    for (const std::string& name : names) list->addObject(BXStr(name));
    return list;
}

Ref<BXArray> BXTimeZone::timeZoneArray() {
    std::map<std::string, Ref<BXMutableArray>> regions;
    Ref<BXArray> names = knownTimeZoneNames();
    for (BXObject* object : *names) {
        auto name = static_cast<BXString*>(object);
        // Only the first slash counts, so "America/Argentina/Salta" belongs to "America". Names
        // without a slash get the empty region, which sorts first.
        size_t slash = name->utf8().find('/');
        std::string region = slash == std::string::npos ? std::string() : name->utf8().substr(0, slash);
        Ref<BXMutableArray>& group = regions[region];
        if (!group) group = make<BXMutableArray>();
        // Names arrive sorted, so each group is sorted too.
        group->addObject(name);
    }
    auto groups = make<BXMutableArray>();
    for (auto& [region, group] : regions) groups->addObject(group);
    return groups;
}

Ref<BXDictionary> BXTimeZone::abbreviationDictionary() {
    static BXDictionary* const abbreviations = [] {
        static constexpr std::pair<const char*, const char*> table[] = {
            {"ADT", "America/Halifax"},      {"AEDT", "Australia/Sydney"},   {"AEST", "Australia/Sydney"},
            {"AKDT", "America/Anchorage"},   {"AKST", "America/Anchorage"},  {"AST", "America/Halifax"},
            {"BST", "Europe/London"},        {"CDT", "America/Chicago"},     {"CEST", "Europe/Paris"},
            {"CET", "Europe/Paris"},         {"CST", "America/Chicago"},     {"EDT", "America/New_York"},
            {"EEST", "Europe/Athens"},       {"EET", "Europe/Athens"},       {"EST", "America/New_York"},
            {"GMT", "GMT"},                  {"HKT", "Asia/Hong_Kong"},      {"HST", "Pacific/Honolulu"},
            {"JST", "Asia/Tokyo"},           {"KST", "Asia/Seoul"},          {"MDT", "America/Denver"},
            {"MSK", "Europe/Moscow"},        {"MST", "America/Denver"},      {"NZDT", "Pacific/Auckland"},
            {"NZST", "Pacific/Auckland"},    {"PDT", "America/Los_Angeles"}, {"PST", "America/Los_Angeles"},
            {"SGT", "Asia/Singapore"},       {"UTC", "UTC"},                 {"WEST", "Europe/Lisbon"},
            {"WET", "Europe/Lisbon"},
        };
        auto dictionary = make<BXMutableDictionary>();
        for (const auto& [abbreviation, name] : table) dictionary->setObject(BXStr(name), BXStr(abbreviation));
        Ref<BXObject> frozen = dictionary->copy();
        return static_cast<BXDictionary*>(BXKeepForProcess(std::move(frozen)));  // shared, never freed
    }();
    return Ref<BXDictionary>(abbreviations);
}

// ---------------------------------------------------------------------------------------------
// Offsets

BXTimeZone::Offset BXTimeZone::offsetAtSecondsSince1970(long long seconds) const {
    // A fixed offset has no abbreviation of its own, so its name, such as "GMT+0130", serves as
    // one.
    if (!_zone) {
        std::string abbreviation = _name->utf8();
        return {_fixedOffset, false, abbreviation};
    }
    date::sys_info info = _zone->get_info(date::sys_seconds{std::chrono::seconds{clampedSeconds(seconds)}});
    // Only whether the saving is zero matters here; its amount is already part of the offset.
    return {static_cast<int>(info.offset.count()), info.save != std::chrono::minutes{0}, info.abbrev};
}

long long BXTimeZone::secondsSince1970ForLocalTime(long long localSeconds) const {
    // "GMT+0100" has the offset 3600, so 01:00 on its clock is 00:00 UTC.
    if (!_zone || _constantOffset) return localSeconds - _fixedOffset;
    long long asked = clampedSeconds(localSeconds);
    date::local_info info = _zone->get_info(date::local_seconds{std::chrono::seconds{asked}});
    // Unique: the one offset. Skipped: the offset from before the change. Repeated: the first,
    // earlier occurrence. The first sys_info is the right one in all three cases.
    return localSeconds - info.first.offset.count();
}

int BXTimeZone::secondsFromGMT() const { return secondsFromGMTForDate(nullptr); }

int BXTimeZone::secondsFromGMTForDate(const BXDate* date) const {
    return offsetAtSecondsSince1970(secondsOf(date)).secondsFromGMT;
}

Ref<BXString> BXTimeZone::abbreviation() const { return abbreviationForDate(nullptr); }

Ref<BXString> BXTimeZone::abbreviationForDate(const BXDate* date) const {
    return BXStr(offsetAtSecondsSince1970(secondsOf(date)).abbreviation);
}

bool BXTimeZone::isDaylightSavingTime() const { return isDaylightSavingTimeForDate(nullptr); }

bool BXTimeZone::isDaylightSavingTimeForDate(const BXDate* date) const {
    return offsetAtSecondsSince1970(secondsOf(date)).isDaylightSavingTime;
}

// Takes all values from one lookup, so they agree with each other. Separate calls to
// `secondsFromGMT` and `abbreviation` each read the clock and could fall on either side of a
// change.
Ref<BXTimeZoneDetail> BXTimeZone::timeZoneDetailForDate(const BXDate* date) const {
    Offset o = offsetAtSecondsSince1970(secondsOf(date));
    // The temporary abbreviation string lives until the end of this expression, by which time the
    // detail holds its own reference.
    return make<BXTimeZoneDetail>(_name.get(), o.secondsFromGMT, BXStr(o.abbreviation).get(), o.isDaylightSavingTime);
}

Ref<BXArray> BXTimeZone::timeZoneDetailArray() const {
    auto details = make<BXMutableArray>();
    if (!_zone) {
        details->addObject(timeZoneDetailForDate(nullptr));
        return details;
    }
    // Walk the zone's periods from the start of its history to 2038, where the database's
    // list of changes ends.
    std::set<std::tuple<long long, bool, std::string>> seen;
    const auto end = date::sys_seconds{std::chrono::seconds{2145916800}};  // 2038-01-01
    auto at = date::sys_seconds{std::chrono::seconds{-FarestAsked}};
    // Each step jumps to the end of the current period, so the loop runs once per change, not per
    // day. The cap on periods and the check that `info.end` moves forward both keep the walk
    // finite.
    for (int periods = 0; at < end && periods < 10000; ++periods) {
        date::sys_info info = _zone->get_info(at);
        bool dst = info.save != std::chrono::minutes{0};
        if (seen.emplace(info.offset.count(), dst, info.abbrev).second)
            details->addObject(make<BXTimeZoneDetail>(_name.get(), static_cast<int>(info.offset.count()), BXStr(info.abbrev).get(), dst));
        if (info.end <= at) break;
        at = info.end;
    }
    return details;
}

// Equality goes by name, in line with the hash, which is the name's. Two names with identical
// rules are different zones.
bool BXTimeZone::isEqual(const BXObject* other) const {
    if (this == other) return true;
    auto zone = BXCast<const BXTimeZone>(other);
    return zone && zone->_name->isEqualToString(_name.get());
}

// Only the name is written; offsets and rules come from the reading system's database.
void BXTimeZone::encodeWithCoder(BXCoder* coder) const { coder->encodeBytes(_name->utf8().data(), _name->utf8().size()); }

// Answers the shared zone rather than this object, so the caller must use the returned reference.
Ref<BXObject> BXTimeZone::initWithCoder(BXCoder* coder) {
    std::string name = coder->decodeBytes();
    Ref<BXTimeZone> zone = timeZoneWithName(name);
    if (!zone) BXException::raise(BXInvalidArgumentException, "unknown time zone \"%s\" in an archive", name);
    return zone;
}

// ---------------------------------------------------------------------------------------------
// BXTimeZoneDetail

BXTimeZoneDetail::BXTimeZoneDetail() : _timeZoneName(BXStr("GMT")), _abbreviation(BXStr("GMT")) {}

BXTimeZoneDetail::BXTimeZoneDetail(BXString* timeZoneName, int secondsFromGMT, BXString* abbreviation, bool isDaylightSavingTime)
    : _timeZoneName(timeZoneName), _secondsFromGMT(secondsFromGMT), _abbreviation(abbreviation),
      _isDaylightSavingTime(isDaylightSavingTime) {}

// The zone name counts too: two zones with the same offset, abbreviation and flag have unequal
// details.
bool BXTimeZoneDetail::isEqual(const BXObject* other) const {
    if (this == other) return true;
    auto detail = BXCast<const BXTimeZoneDetail>(other);
    return detail && detail->_secondsFromGMT == _secondsFromGMT && detail->_isDaylightSavingTime == _isDaylightSavingTime &&
           BXEqualObjects(detail->_abbreviation.get(), _abbreviation.get()) &&
           BXEqualObjects(detail->_timeZoneName.get(), _timeZoneName.get());
}

// Uses two of the four compared fields. Equal details still hash alike, and details differing only
// in zone name or flag share a hash. A missing abbreviation counts as 0.
size_t BXTimeZoneDetail::hash() const { return (_abbreviation ? _abbreviation->hash() : 0) ^ static_cast<size_t>(_secondsFromGMT); }

Ref<BXString> BXTimeZoneDetail::description() const {
    return BXString::stringWithFormat("%@ %@ %s%s", _timeZoneName, _abbreviation, offsetText(_secondsFromGMT),
                                      _isDaylightSavingTime ? " daylight saving time" : "");
}

// The coder gets the fields in this order, and `initWithCoder` must read them back in the same
// one.
void BXTimeZoneDetail::encodeWithCoder(BXCoder* coder) const {
    coder->encodeObject(_timeZoneName);
    coder->encodeInt(_secondsFromGMT);
    coder->encodeObject(_abbreviation);
    coder->encodeBool(_isDaylightSavingTime);
}

Ref<BXObject> BXTimeZoneDetail::initWithCoder(BXCoder* coder) {
    _timeZoneName = coder->decodeObjectOfClass<BXString>();
    // Kept in the wider type until checked; narrowing first could turn an archived 4294967296 into
    // 0 and let it pass.
    long long seconds = coder->decodeInt();
    if (seconds < -LargestOffset || seconds > LargestOffset)
        BXException::raise(BXInvalidArgumentException, "archived offset of %d seconds is beyond 18 hours", seconds);
    _secondsFromGMT = static_cast<int>(seconds);
    _abbreviation = coder->decodeObjectOfClass<BXString>();
    _isDaylightSavingTime = coder->decodeBool();
    // Fills in and answers this very object, unlike `BXTimeZone`, because details are not shared.
    return Ref<BXObject>(this);
}
