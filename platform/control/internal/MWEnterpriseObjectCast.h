// MWEnterpriseObjectCast.h - an object as an enterprise object, cheaply for objects of one class.
//
// `dynamic_cast` to MWEnterpriseObject walks the type information of the object's class, and
// compares type names (strcmp) at every step that does not match, since type information is
// not merged across shared libraries. An editing context casts every object it records and
// every object it is asked about, and those come in runs of one class. This keeps the answer for
// the last dynamic type: the enterprise-object part of an object of a given complete type is
// always at the same offset from its BXObject part.
#ifndef CONTROL_INTERNAL_MWENTERPRISEOBJECTCAST_H
#define CONTROL_INTERNAL_MWENTERPRISEOBJECTCAST_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWEnterpriseObjectCast.h is internal to MWControl"
#endif

#include "control/MWEnterpriseObject.h"

#include <cstddef>
#include <typeinfo>

namespace internal {

class MWEnterpriseObjectCast {
public:
    // None for none and for an object that is not an enterprise object.
    MWEnterpriseObject* operator()(const BXObject* object) noexcept {
        if (!object) return nullptr;
        const std::type_info* type = &typeid(*object);
        if (type != _type) {
            auto eo = dynamic_cast<const MWEnterpriseObject*>(object);
            _type = type;
            _isEnterpriseObject = eo != nullptr;
            _offset = eo ? reinterpret_cast<const char*>(eo) - reinterpret_cast<const char*>(object) : 0;
        }
        if (!_isEnterpriseObject) return nullptr;
        return const_cast<MWEnterpriseObject*>(
            reinterpret_cast<const MWEnterpriseObject*>(reinterpret_cast<const char*>(object) + _offset));
    }

private:
    const std::type_info* _type = nullptr;
    std::ptrdiff_t _offset = 0;
    bool _isEnterpriseObject = false;
};

}  // namespace internal

#endif
