// MWObjectSet.h - objects by identity, in the order they were added, for the editing context.
//
// The inserted, updated and deleted objects of an editing context: membership is tested by
// address, the answer keeps the order of addition, and the set owns its objects.
#ifndef CONTROL_INTERNAL_MWOBJECTSET_H
#define CONTROL_INTERNAL_MWOBJECTSET_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWObjectSet.h is internal to MWControl"
#endif

#include "plinth/BXArray.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace internal {

class MWObjectSet {
public:
    bool contains(const BXObject* object) const { return _members.count(object) != 0; }
    bool empty() const noexcept { return _objects.empty(); }
    // False when the object is a member already.
    bool add(BXObject* object) {
        if (!_members.insert(object).second) return false;
        _objects.emplace_back(object);
        return true;
    }
    // False when the object is not a member.
    bool remove(const BXObject* object) {
        if (_members.erase(object) == 0) return false;
        std::erase_if(_objects, [&](const Ref<BXObject>& o) { return o.get() == object; });
        return true;
    }
    void clear() {
        _members.clear();
        _objects.clear();
    }
    const std::vector<Ref<BXObject>>& objects() const noexcept { return _objects; }
    Ref<BXArray> array() const { return make<BXArray>(BXArray::Storage(_objects.begin(), _objects.end())); }

private:
    std::vector<Ref<BXObject>> _objects;
    std::unordered_set<const BXObject*> _members;
};

}  // namespace internal

#endif
