// MWAdaptor.cpp - the adaptor object: name, connection dictionary, contexts, expression class, delegate.
//
// Finding adaptor classes by name is in MWAdaptorLookup.cpp, fetched values and the database
// encoding in MWAdaptorValues.cpp, the model conversions in MWAdaptorConversions.cpp and login
// panels in MWLoginPanel.cpp.
#include "adaptor/MWAdaptor.h"

#include "adaptor/MWAdaptorContext.h"
#include "adaptor/internal/MWAdaptorRegistry.h"

#include "control/MWRequestConcreteImplementation.h"
#include "model/internal/MWDelegateBits.h"
#include "plinth/BXException.h"

#include <algorithm>

namespace {

// Adaptors are made through their concrete class; MWAdaptor itself is abstract.
Ref<BXObject> refuseAllocation() {
    // The raise does not return, which is why this function has a result type but no return
    // statement.
    BXException::raise(BXInvalidArgumentException,
                       "*** -%s: Use +adaptorWithName: or +adaptorWithModel: to create an adaptor.", "alloc");
}

}  // namespace

// The class is defined by hand so that refuseAllocation can be its allocator: `alloc` sent to
// MWAdaptor itself raises. The function-local static makes the definition run once, on the first
// call, even when threads arrive together.
BXClass* MWAdaptor::staticClass() {
    static BXClass* const cls = BXClass::define("MWAdaptor", BXObject::staticClass(), sizeof(MWAdaptor), refuseAllocation);
    return cls;
}

MWAdaptor::~MWAdaptor() = default;

MWAdaptor* MWAdaptor::initWithName(const BXString* name) {
    // A new string is made from the characters, so a later change to a mutable string passed in
    // does not rename the adaptor. A null name stays null.
    _name = name ? BXString::stringWithString(name->view()) : nullptr;
    // Drops raw pointers only and releases no context, so this must run before any context
    // registers or that context would vanish from `contexts`.
    _contexts.clear();
    return this;
}

void MWAdaptor::assertConnectionDictionaryIsValid() {
    _requestConcreteImplementationForSelector("assertConnectionDictionaryIsValid");
}

Ref<MWAdaptorContext> MWAdaptor::createAdaptorContext() {
    _requestConcreteImplementationForSelector("createAdaptorContext");
    // Reached only when an override of the hook returns instead of raising, as the placeholder
    // adaptor's does.
    return nullptr;
}

Ref<BXArray> MWAdaptor::contexts() const {
    Ref<BXMutableArray> contexts = BXMutableArray::arrayWithCapacity(_contexts.size());
    // Entries are kept in creation order and walked backwards: A, B, C registered in turn come
    // back as C, B, A. The result is a new array, so contexts coming and going do not disturb a
    // caller walking it.
    for (auto context = _contexts.rbegin(); context != _contexts.rend(); ++context) contexts->addObject(*context);
    return contexts;
}

void MWAdaptor::_registerAdaptorContext(MWAdaptorContext* context) { _contexts.push_back(context); }

// Removes every entry equal to the pointer and keeps the order of the rest; a pointer that is not
// listed changes nothing.
void MWAdaptor::_unregisterAdaptorContext(MWAdaptorContext* context) { std::erase(_contexts, context); }

// --- SQL -------------------------------------------------------------------------------------

BXClass* MWAdaptor::expressionClass() {
    Ref<BXString> registered = internal::MWAdaptorRegistry::shared().expressionClassNameForAdaptorClass(className());
    // The cached class is good only while the registered name is the one it was looked up for. The
    // registry is asked on each call, so a change from "A" to "B" is noticed at the next one.
    if (!BXEqualObjects(registered, _expressionClassName)) {
        // Both fields are cleared before the lookup. If it raises, no stale class remains, and the
        // cached name still differs from the registered one, so the next call tries again.
        _expressionClassName = nullptr;
        _expressionClass = nullptr;
        if (registered) {
            BXClass* cls = BXClassFromString(registered);
            if (!cls)
                BXException::raise(BXInternalInconsistencyException,
                                   "%@ -- %@ 0x%x: Specified expression class '%@' is not in memory", "expressionClass",
                                   className(), this, registered);
            _expressionClass = cls;
        }
        // Stored only after the lookup has succeeded, since a matching name makes later calls skip
        // it.
        _expressionClassName = registered;
    }
    return _expressionClass ? _expressionClass : defaultExpressionClass();
}

BXClass* MWAdaptor::defaultExpressionClass() {
    _requestConcreteImplementationForSelector("defaultExpressionClass");
    return BXClassFromString("MWSQLExpression");
}

bool MWAdaptor::isValidQualifierType(const BXString*, MWModel*) {
    _requestConcreteImplementationForSelector("isValidQualifierType:model:");
    return false;
}

void MWAdaptor::setExpressionClassName(const BXString* expressionClassName, const BXString* adaptorClassName) {
    if (!adaptorClassName || adaptorClassName->isEmpty())
        BXException::raise(BXInvalidArgumentException, "%@ -- %@ 0x%x: Adaptor class name has nil or 0 length value",
                           "setExpressionClassName:adaptorClassName:", "MWAdaptor", staticClass());
    // Only the registry changes here; existing adaptors pick up the new name through the
    // comparison in `expressionClass`.
    internal::MWAdaptorRegistry::shared().setExpressionClassName(expressionClassName, adaptorClassName);
}

// --- Delegate --------------------------------------------------------------------------------

void MWAdaptor::setDelegate(BXObject* delegate) {
    static constexpr internal::MWDelegateOperation operations[] = {
        {"adaptor:fetchedValueForValue:attribute:", MWAdaptorDelegateProcessValue}};
    _delegate = BXWeak<BXObject>(delegate);
    // Worked out once per call, so the bits outlive a delegate that has gone away;
    // `delegateRespondsTo` therefore also checks the weak reference.
    _delegateRespondsTo = internal::MWDelegateBits(delegate, operations);
}

// --- Must-implement operations ---------------------------------------------------------------

void MWAdaptor::_requestConcreteImplementationForSelector(std::string_view operation) const {
    // Passes MWAdaptor's own class, not the receiver's, so the error names the class that declares
    // the operation.
    internal::MWRequestConcreteImplementation(this, operation, staticClass());
}
