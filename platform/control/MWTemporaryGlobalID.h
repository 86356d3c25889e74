// MWTemporaryGlobalID.h - identifiers of inserted objects that no store has saved yet.
//
// An editing context registers an inserted object under a temporary identifier; saving
// replaces it with the key identifier of the new row. A temporary identifier is 12 bytes that
// no other identifier has, in this process or any other: two temporary identifiers are equal
// only when they are the same identifier (or a decoded copy of it).
//
// `assignGloballyUniqueBytes` is also the source of primary keys for entities whose key is 12
// bytes wide. The bytes are, in order: the time in seconds since 1970 (4 bytes, big-endian), a
// value of the host derived from its machine id and name (2 bytes), the process id (3 bytes;
// process ids stay below 2^22) and a per-process counter (3 bytes) that starts from the clock's
// nanoseconds. Uniqueness comes from the layout, not from chance: within a process the counter
// never repeats within one second (after 2^24 identifiers in a second the time field moves on
// by itself), a forked child starts its own sequence under its own process id, and processes
// of other hosts differ in the host bytes.
#ifndef CONTROL_MWTEMPORARYGLOBALID_H
#define CONTROL_MWTEMPORARYGLOBALID_H

#include "control/MWControlExport.h"
#include "control/MWGlobalID.h"

#include <array>
#include <cstdint>
#include <span>

class MWCONTROL_EXPORT MWTemporaryGlobalID : public MWGlobalID {
    BX_CLASS(MWTemporaryGlobalID, MWGlobalID)

    static constexpr size_t UniqueBytesLength = 12;

    // A new identifier with bytes of its own.
    MWTemporaryGlobalID();
    MWTemporaryGlobalID* init() { return this; }
    static Ref<MWTemporaryGlobalID> temporaryGlobalID() { return make<MWTemporaryGlobalID>(); }

    // Fills `bytes` with 12 bytes that are unique across processes and hosts. Thread-safe.
    static void assignGloballyUniqueBytes(std::span<uint8_t, UniqueBytesLength> bytes);

    std::span<const uint8_t, UniqueBytesLength> bytes() const noexcept { return _bytes; }

    bool isTemporary() const override { return true; }
    bool isEqual(const BXObject* other) const override;
    Ref<BXString> description() const override;

private:
    std::array<uint8_t, UniqueBytesLength> _bytes;
};

#endif
