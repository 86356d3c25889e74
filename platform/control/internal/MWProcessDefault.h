// MWProcessDefault.h - a process-wide default object that any thread may read and replace.
//
// The default coordinator and the default parent store of editing contexts: read and replaced
// under a lock, the replaced object released after it, so that its destructor may use the
// default again.
#ifndef CONTROL_INTERNAL_MWPROCESSDEFAULT_H
#define CONTROL_INTERNAL_MWPROCESSDEFAULT_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWProcessDefault.h is internal to MWControl"
#endif

#include "plinth/BXObject.h"

#include <mutex>
#include <type_traits>
#include <utility>

namespace internal {

template <class T>
class MWProcessDefault {
public:
    // The object set, else none, or what `make` answers, kept, when `make` is given.
    template <class Make = std::nullptr_t>
    Ref<T> get(Make make = nullptr) {
        std::lock_guard guard(_lock);
        if constexpr (!std::is_same_v<Make, std::nullptr_t>)
            if (!_value) _value = make();
        return _value;
    }
    void set(T* value) {
        Ref<T> replaced;  // released after the lock
        std::lock_guard guard(_lock);
        replaced = std::exchange(_value, Ref<T>(value));
    }

private:
    std::mutex _lock;
    Ref<T> _value;
};

}  // namespace internal

#endif
