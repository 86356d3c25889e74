// BXConstant.cpp - lazily made, immortal strings for exported constants.
#include "plinth/BXConstant.h"

#include "plinth/BXString.h"

BXString* BXConstant::get() const {
    BXString* s = _string.load(std::memory_order_acquire);
    if (s) return s;
    Ref<BXString> fresh = make<BXString>(view());
    if (_string.compare_exchange_strong(s, fresh.get(), std::memory_order_acq_rel))
        return BXKeepForProcess(std::move(fresh));  // constants live as long as the process
    return s;
}
