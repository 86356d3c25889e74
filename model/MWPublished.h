// MWPublished.h - an object built once under the model lock and read without it.
//
// What a model builds lazily is read far more often than built: the database layer asks an
// entity for its layouts and key maps for every row, from many threads. A field that holds such
// an object publishes it once it is fully built, with release; readers load it with acquire and
// use it at once, taking no lock. Only a reader that finds none takes the model lock, looks
// again, and builds. An object is published once and never changed afterwards; it is dropped only
// by an edit, which has exclusive use of the model, so no reader can be inside it then. A reader
// that keeps an answer past the next edit holds a Ref to it.
//
// Model objects hold such fields privately; this header is public only because their headers are.
#ifndef MODEL_MWPUBLISHED_H
#define MODEL_MWPUBLISHED_H

#include "plinth/BXObject.h"

#include <atomic>

namespace internal {

template <class T>
class MWPublished {
public:
    MWPublished() = default;
    ~MWPublished() { reset(); }
    MWPublished(const MWPublished&) = delete;
    MWPublished& operator=(const MWPublished&) = delete;

    // The object, or none until it is built; safe from any thread.
    T* get() const noexcept { return _object.load(std::memory_order_acquire); }

    // Under the model lock: publishes a fully built object unless one is published already (a
    // build that reached the same field again); answers the one published. The field owns a
    // count of it.
    T* publish(Ref<T> object) noexcept {
        T* expected = nullptr;
        T* made = object.get();
        if (!_object.compare_exchange_strong(expected, made, std::memory_order_release, std::memory_order_acquire))
            return expected;
        (void)object.leak();
        return made;
    }

    // For edits, which have exclusive use: hands the object over to the caller.
    [[nodiscard]] Ref<T> take() noexcept { return Ref<T>::adopt(_object.exchange(nullptr, std::memory_order_acq_rel)); }

    // For edits, which have exclusive use: drops the object, or replaces it by `object`.
    void reset(Ref<T> object = nullptr) noexcept {
        Ref<T> dropped = Ref<T>::adopt(_object.exchange(object.leak(), std::memory_order_acq_rel));
    }

private:
    std::atomic<T*> _object{nullptr};
};

}  // namespace internal

#endif
