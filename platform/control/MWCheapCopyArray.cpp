// MWCheapCopyArray.cpp - to-many relationship arrays whose copies cost nothing until they change.
//
// The mutable array does not watch its own changes (its storage can be edited in place); it
// checks the kept copy against its contents instead, by identity, which costs no allocation.
#include "control/MWCheapCopyArray.h"

#include "plinth/BXString.h"

#include <algorithm>

BX_DEFINE_CLASS(MWCheapCopyArray, BXArray)
BX_DEFINE_CLASS(MWCheapCopyMutableArray, BXMutableArray)

MWCheapCopyArray* MWCheapCopyArray::initWithArray(const BXArray* array) {
    if (array == this) return this;
    _objects = array ? array->storage() : Storage();
    return this;
}

Ref<MWCheapCopyMutableArray> MWCheapCopyArray::_mutableCopyFromSnapshot() const {
    auto array = make<MWCheapCopyMutableArray>(storage());
    array->_setCopy(const_cast<MWCheapCopyArray*>(this));
    return array;
}

Ref<BXObject> MWCheapCopyArray::mutableCopy() const { return _mutableCopyFromSnapshot(); }

namespace {

// The copy of an unfired array: a fault of its own that copies the source's contents when it is
// used, loading the source then. It owns the source; the source knows nothing of it, so the two
// form no cycle.
class LazyCopyHandler : public MWFaultHandler {
    BX_CLASS(LazyCopyHandler, MWFaultHandler)

    explicit LazyCopyHandler(const MWCheapCopyMutableArray* source)
        : _source(const_cast<MWCheapCopyMutableArray*>(source)) {}

    void completeInitializationOfObject(BXObject* object) override {
        MWFault::clearFault(object);
        static_cast<MWCheapCopyArray*>(object)->initWithArray(_source);
    }
    Ref<BXString> descriptionForObject(const BXObject* object) const override {
        return BXString::stringWithFormat("<LazyCopy(0x%x) of %@>", object, _source);
    }

private:
    Ref<MWCheapCopyMutableArray> _source;
};

}  // namespace

BX_DEFINE_CLASS_NAMED(LazyCopyHandler, MWFaultHandler, "_MWCheapCopyHandler")

Ref<BXArray> MWCheapCopyMutableArray::shallowCopy() const {
    if (MWFault::isFault(this)) {
        if (Ref<MWCheapCopyArray> kept = _lazyCopy.load()) return kept;
        auto copy = make<MWCheapCopyArray>();
        MWFault::makeObjectIntoFault(copy, make<LazyCopyHandler>(this));
        _lazyCopy = copy.get();
        return copy;
    }
    auto same = [](const Ref<BXObject>& a, const Ref<BXObject>& b) { return a.get() == b.get(); };
    if (!_copy || !std::equal(_objects.begin(), _objects.end(), _copy->begin(), _copy->end(), same))
        _copy = Ref<BXArray>(make<MWCheapCopyArray>(_objects));
    return _copy;
}

// ---------------------------------------------------------------------------------------------
// As faults

void MWCheapCopyArray::loadContents() const { MWFault::fire(const_cast<MWCheapCopyArray*>(this)); }
void MWCheapCopyMutableArray::loadContents() const { MWFault::fire(const_cast<MWCheapCopyMutableArray*>(this)); }

Ref<BXString> MWCheapCopyArray::description() const {
    if (MWFaultHandler* handler = MWFault::handlerForFault(this)) return handler->descriptionForObject(this);
    return BXArray::description();
}

Ref<BXString> MWCheapCopyMutableArray::description() const {
    if (MWFaultHandler* handler = MWFault::handlerForFault(this)) return handler->descriptionForObject(this);
    return BXArray::description();
}
