// BXConstant.cpp - lazily made, immortal strings for exported constants.
#include "plinth/BXConstant.h"

#include "plinth/BXString.h"

BXString* BXConstant::get() const {
    BXString* s = _string.load(std::memory_order_acquire);
    if (s) return s;
    BXString* fresh = new BXString(view());
    fresh->retain();  // never released: constants live as long as the process
    if (_string.compare_exchange_strong(s, fresh, std::memory_order_acq_rel)) return fresh;
    fresh->release();
    return s;
}
