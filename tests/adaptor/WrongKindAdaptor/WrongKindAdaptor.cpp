// WrongKindAdaptor.cpp - an adaptor bundle whose named class is not an adaptor class.
//
// The info dictionary names "WrongKindAdaptor", which this code defines as a plain object, so
// finding the adaptor must refuse the class instead of making an adaptor of it.
#include "plinth/Plinth.h"

namespace {

class WrongKindAdaptor : public BXObject {
    BX_CLASS(WrongKindAdaptor, BXObject)
};

}  // namespace

BX_DEFINE_CLASS(WrongKindAdaptor, BXObject)

// The library's one registration function, run once when it loads.
__attribute__((constructor)) static void WrongKindAdaptorLoad() { WrongKindAdaptor::staticClass(); }
