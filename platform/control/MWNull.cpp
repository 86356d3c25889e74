// MWNull.cpp - the one null value.
#include "control/MWNull.h"

#include "plinth/BXString.h"

BXClass* MWNull::staticClass() {
    // No factory: the class has exactly one instance.
    static BXClass* const cls = BXClass::define("MWNull", BXObject::staticClass(), sizeof(MWNull), nullptr);
    return cls;
}

MWNull* MWNull::null() {
    static MWNull* const instance = BXKeepForProcess(Ref<MWNull>(new MWNull));
    return instance;
}

BXComparisonResult MWNull::compare(const BXObject* other) const {
    return MWIsNull(other) ? BXOrderedSame : BXOrderedAscending;
}

Ref<BXString> MWNull::description() const { return BXStr("<null>"); }
