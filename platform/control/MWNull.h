// MWNull.h - the one null value.
//
// MWNull stands for an SQL NULL in rows and snapshots and for "no value" in collections, which
// cannot hold none. There is exactly one instance, `MWNull::null()`; compare by identity or with
// `MWIsNull`, which also treats none as null.
#ifndef CONTROL_MWNULL_H
#define CONTROL_MWNULL_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

class MWCONTROL_EXPORT MWNull final : public BXObject {
    BX_CLASS(MWNull, BXObject)

    // The shared instance: it lives for the process and is never counted.
    static MWNull* null();

    bool isEqual(const BXObject* other) const override { return other == this; }
    size_t hash() const override { return 0x6e756c6c; }
    // Null orders before every other value and equal to itself.
    BXComparisonResult compare(const BXObject* other) const override;
    Ref<BXString> description() const override;

private:
    MWNull() = default;
};

// True for none and for MWNull.
inline bool MWIsNull(const BXObject* value) { return value == nullptr || value == MWNull::null(); }

#endif
