// MWControlJavaExclusiveUse.cpp - what a stub of an enterprise object holds for its thread: the
// editing context that holds the object, since the object belongs to that context's thread.
#include "frame/BXJavaStubFrame.h"

#include "control/MWEditingContext.h"
#include "control/MWEnterpriseObject.h"

namespace frame {

BXObject* editingContextOrItself(BXObject* receiver) noexcept {
    auto object = BXCast<MWEnterpriseObject>(receiver);
    MWEditingContext* context = object ? object->editingContext() : nullptr;
    return context ? static_cast<BXObject*>(context) : receiver;
}

}  // namespace frame
