// MWCheapCopyArray.cpp - to-many relationship arrays whose copies cost nothing until they change.
//
// The mutable array does not watch its own changes (its storage can be edited in place); it
// checks the kept copy against its contents instead, by identity, which costs no allocation.
#include "control/MWCheapCopyArray.h"

#include <algorithm>

BX_DEFINE_CLASS(MWCheapCopyArray, BXArray)
BX_DEFINE_CLASS(MWCheapCopyMutableArray, BXMutableArray)

MWCheapCopyArray* MWCheapCopyArray::initWithArray(const BXArray* array) {
    if (array == this) return this;
    _objects = array ? array->storage() : Storage();
    return this;
}

Ref<MWCheapCopyMutableArray> MWCheapCopyArray::_mutableCopyFromSnapshot() const {
    auto array = make<MWCheapCopyMutableArray>(_objects);
    array->_setCopy(const_cast<MWCheapCopyArray*>(this));
    return array;
}

Ref<BXObject> MWCheapCopyArray::mutableCopy() const { return _mutableCopyFromSnapshot(); }

Ref<BXArray> MWCheapCopyMutableArray::shallowCopy() const {
    auto same = [](const Ref<BXObject>& a, const Ref<BXObject>& b) { return a.get() == b.get(); };
    if (!_copy || !std::equal(_objects.begin(), _objects.end(), _copy->begin(), _copy->end(), same))
        _copy = Ref<BXArray>(make<MWCheapCopyArray>(_objects));
    return _copy;
}
