// MWCachedCast.h - `dynamic_cast` from BXObject, cheaply for objects of one class in a row.
//
// `dynamic_cast` walks the type information of the object's class, and compares type names
// (strcmp) at every step that does not match, since type information is not merged across
// shared libraries; a cast to a second base (MWFaultable beside BXObject) walks the whole tree.
// The paths that cast every object they meet (an editing context recording and looking up
// objects, faults firing) meet runs of one class. This keeps the answer for the last dynamic
// type seen: in an object of a given complete type, the part of type T is always at the same
// offset from its BXObject part, and libraries are never unloaded (bundles stay loaded), so the
// type information of a class keeps its address. One instance serves one thread.
#ifndef CONTROL_INTERNAL_MWCACHEDCAST_H
#define CONTROL_INTERNAL_MWCACHEDCAST_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWCachedCast.h is internal to MWControl"
#endif

#include "plinth/BXObject.h"

#include <cstddef>
#include <typeinfo>

namespace internal {

template <class T>
class MWCachedCast {
public:
    // None for none and for an object that is not a T.
    T* operator()(const BXObject* object) noexcept {
        if (!object) return nullptr;
        const std::type_info* type = &typeid(*object);
        if (type != _type) {
            auto cast = dynamic_cast<const T*>(object);
            _type = type;
            _isT = cast != nullptr;
            _offset = cast ? reinterpret_cast<const char*>(cast) - reinterpret_cast<const char*>(object) : 0;
        }
        if (!_isT) return nullptr;
        return const_cast<T*>(reinterpret_cast<const T*>(reinterpret_cast<const char*>(object) + _offset));
    }

private:
    const std::type_info* _type = nullptr;
    std::ptrdiff_t _offset = 0;
    bool _isT = false;
};

}  // namespace internal

#endif
