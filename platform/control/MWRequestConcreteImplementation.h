// MWRequestConcreteImplementation.h - the failure of an operation that a subclass must supply.
//
// Abstract classes (the adaptor classes, object stores, data sources) implement the operations
// their subclasses must supply by calling this, then answering none, zero or no:
//
//   Ref<MWAdaptorChannel> MWAdaptorContext::createAdaptorChannel() {
//       internal::MWRequestConcreteImplementation(this, "createAdaptorChannel", MWAdaptorContext::staticClass());
//       return nullptr;
//   }
//
// It raises BXInternalInconsistencyException. The reason has the usual origin prefix (operation,
// receiver's class and address) and says which class fails to supply the operation.
#ifndef CONTROL_MWREQUESTCONCRETEIMPLEMENTATION_H
#define CONTROL_MWREQUESTCONCRETEIMPLEMENTATION_H

#include "control/MWControlExport.h"

#include <string_view>

class BXClass;
class BXObject;

namespace internal {

// `receiver` is the object whose operation is missing, `operation` its selector name and
// `abstractClass` the class that declares it. Class operations pass no receiver.
[[noreturn]] MWCONTROL_EXPORT void MWRequestConcreteImplementation(const BXObject* receiver, std::string_view operation,
                                                  const BXClass* abstractClass);

}  // namespace internal

#endif
