// MWAdaptorRegistration.cpp - the adaptor layer's classes and the operations called on them by name.
#include "adaptor/internal/MWAdaptorRegistration.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorOperation.h"
#include "adaptor/MWCustomClassArchiving.h"
#include "adaptor/MWLoginPanel.h"
#include "adaptor/MWNoneAdaptor.h"
#include "adaptor/internal/MWAdaptorRowLayout.h"

#include "plinth/BXMethod.h"

namespace internal {

// Touches the class object of each adaptor-layer class by calling staticClass, then adds the two
// archiving operations to the root class by selector name. The class objects themselves are not
// kept here.
void MWRegisterAdaptorLayer() {
    MWAdaptor::staticClass();
    MWNoneAdaptor::staticClass();
    MWLoginPanel::staticClass();
    MWAdaptorContext::staticClass();
    MWAdaptorChannel::staticClass();
    MWAdaptorOperation::staticClass();
    MWAdaptorRowLayout::staticClass();

    BXClass* root = BXObject::staticClass();
    // Added to BXObject, so subclasses inherit it; the lambda passes the receiver to the free
    // function as its argument.
    root->addMethod("archiveData", BXFunction([](BXObject* self) { return archiveData(self); }));
    root->addClassMethod(BXSelectorFromString("objectWithArchiveData:"), BXClassFunction(&objectWithArchiveData));
}

}  // namespace internal
