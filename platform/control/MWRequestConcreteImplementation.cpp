// MWRequestConcreteImplementation.cpp - the failure of an operation that a subclass must supply.
#include "control/MWRequestConcreteImplementation.h"

#include "plinth/BXException.h"
#include "plinth/BXObject.h"

namespace internal {

void MWRequestConcreteImplementation(const BXObject* receiver, std::string_view operation, const BXClass* abstractClass) {
    std::string_view abstractName = abstractClass ? std::string_view(abstractClass->name()) : std::string_view("(null)");
    // A class operation has no receiver, so the abstract class's name stands in for the
    // receiver's.
    std::string_view receiverName = receiver ? std::string_view(receiver->className()) : abstractName;
    // A receiver of another class means a subclass left the operation out, and the message names
    // that subclass.
    if (receiver && receiver->classObject() != abstractClass)
        BXException::raise(BXInternalInconsistencyException,
                           "%@ -- %@ 0x%x: class \"%@\" must implement this operation of its abstract superclass \"%@\"",
                           operation, receiverName, receiver, receiverName, abstractName);
    // Reached when the receiver is an instance of the abstract class itself, or when there is no
    // receiver.
    BXException::raise(BXInternalInconsistencyException,
                       "%@ -- %@ 0x%x: the operation is abstract in \"%@\"; use a concrete subclass", operation,
                       receiverName, receiver, abstractName);
}

}  // namespace internal
