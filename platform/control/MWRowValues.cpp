// MWRowValues.cpp - making the objects of kept column values, and the table of their time zones.
#include "control/MWRowValues.h"

#include "control/MWNull.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXData.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXNumber.h"
#include "plinth/BXTimeZone.h"

#include <atomic>
#include <mutex>

namespace internal {

namespace {

// Zones are few (a column's server zone, the zones named in date text), so a fixed table read
// without a lock serves: a slot, once filled, never changes, and holds its zone for good.
constexpr uint32_t zoneCapacity = 4096;

struct ZoneTable {
    std::atomic<BXTimeZone*> zones[zoneCapacity] = {};
    // Raised only after the slot below it is filled, so each index under `count` holds a zone.
    std::atomic<uint32_t> count{0};
    std::mutex adding;
};

ZoneTable& zoneTable() {
    // Never deleted, so no destructor run at process exit can take the table from code that still
    // reads dates.
    static ZoneTable* const table = new ZoneTable;  // lives until the process ends
    return *table;
}

}  // namespace

// Searches by address, first without the lock, then again under it before adding. Two zone objects
// that are equal but distinct therefore get an index each.
uint32_t MWRowZoneIndex(BXTimeZone* zone) {
    ZoneTable& table = zoneTable();
    auto find = [&](uint32_t known) {
        for (uint32_t i = 0; i < known; ++i)
            if (table.zones[i].load(std::memory_order_acquire) == zone) return i;
        return NoZoneIndex;
    };
    if (uint32_t index = find(table.count.load(std::memory_order_acquire)); index != NoZoneIndex) return index;
    std::lock_guard<std::mutex> lock(table.adding);
    // Relaxed is enough here: `count` changes only under `adding`, which this thread now holds.
    uint32_t known = table.count.load(std::memory_order_relaxed);
    // Another thread may have added the zone between the first search and the lock; without this
    // second look it would take two slots.
    if (uint32_t index = find(known); index != NoZoneIndex) return index;
    if (known == zoneCapacity) return NoZoneIndex;
    // Slot first, count second: a reader that sees the count at 5 also finds slot 4 filled.
    table.zones[known].store(BXKeepForProcess(Ref<BXTimeZone>(zone)), std::memory_order_release);
    table.count.store(known + 1, std::memory_order_release);
    return known;
}

// The index is not checked against the capacity, so `NoZoneIndex` must be sorted out by the caller
// beforehand.
BXTimeZone* MWRowZoneAtIndex(uint32_t index) noexcept {
    return zoneTable().zones[index].load(std::memory_order_acquire);
}

Ref<BXObject> MWRowValueObject(const MWRowValue& value, const char* bytes) {
    switch (value.kind) {
    case MWRowValue::Null:
        return Ref<BXObject>(MWNull::null());
    case MWRowValue::Integer:
        return make<BXNumber>(value.integer, value.code);
    case MWRowValue::Real:
        return make<BXNumber>(value.real, value.code);
    case MWRowValue::Decimal:
        // Magnitude 1250 with exponent -2 and code 1 gives -12.50.
        return BXDecimalNumber::decimalNumberWithMantissa(value.magnitude, value.exponent, value.code != 0);
    case MWRowValue::Date:
        return make<BXCalendarDate>(BXDate::Microseconds{value.microseconds}, MWRowZoneAtIndex(value.extent));
    case MWRowValue::String:
        return make<BXString>(std::string_view(bytes + value.offset, value.extent));
    case MWRowValue::Data:
        return BXData::dataWithBytes(bytes + value.offset, value.extent);
    case MWRowValue::None:
    case MWRowValue::Object:
        break;
    }
    return nullptr;
}

void MWRowValues::setDate(size_t column, long long microseconds, BXTimeZone* zone) {
    // Comparing bare pointers is enough: the table keeps a zone that has an index, so its address
    // cannot pass to another zone.
    if (zone != _lastZone) {
        _lastZoneIndex = MWRowZoneIndex(zone);
        _lastZone = zone;
    }
    if (_lastZoneIndex == NoZoneIndex) return setObject(column, make<BXCalendarDate>(BXDate::Microseconds{microseconds}, zone));
    MWRowValue& v = _values[column];
    v.kind = MWRowValue::Date;
    v.microseconds = microseconds;
    v.extent = _lastZoneIndex;
}

void MWRowValues::setData(size_t column, const void* bytes, size_t length) {
    // `extent` has 32 bits, so a longer length would be cut short in the slot.
    if (length > UINT32_MAX) return setObject(column, BXData::dataWithBytes(bytes, length));
    keepBytes(column, MWRowValue::Data, static_cast<const char*>(bytes), length);
}

// An `Object` column gives its object away, so ask for it once; other kinds make a new object at
// each call.
Ref<BXObject> MWRowValues::objectAt(size_t column) {
    const MWRowValue& value = _values[column];
    return value.kind == MWRowValue::Object ? takeObject(column) : MWRowValueObject(value, _bytes.data());
}

}  // namespace internal
