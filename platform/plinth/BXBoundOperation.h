// BXBoundOperation.h - kind checks for the operations that the Java binding tables register for
// calls by name.
//
// An operation marked byname in a binding table (java/bindings) is registered by a source that
// the build generates for the library of its native class; no registration of it is typed by
// hand. Each generated entry calls the C++ member named after the operation's first keyword and
// passes every argument through BXKindArgument, and the result through BXKindResult (or the call
// through BXKindVoid), with the value kind that the table gives it:
//
//   cls->addMethod("keyCount", BXFunction([](MWKeyGlobalID* self) {
//       return BXKindResult<'I'>(self->keyCount()); }));
//
// The lambda's parameters receive the arguments in the kind's plain form (BXMethod.h converts
// them from objects). BXKindArgument converts onward only to a parameter type of that kind, and
// BXKindResult accepts only a result of its kind, so an entry whose member disagrees with the
// table does not compile. Kinds: O object, T string, N number, X exception (handles: pointers or
// Ref to a class of the kind, or to its base or subclass, checked when called), Y selector,
// Z bool, I integer or enumeration, H integer of at least 16 bits.
#ifndef PLINTH_BXBOUNDOPERATION_H
#define PLINTH_BXBOUNDOPERATION_H

#include "plinth/BXException.h"
#include "plinth/BXMethod.h"
#include "plinth/BXNumber.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"

#include <type_traits>

namespace internal {

// The class an object handle (T*, const T* or Ref<T>) points to; void for anything else.
template <class D>
struct BXHandleTarget {
    using type = void;
};
template <class T>
struct BXHandleTarget<T*> {
    using type = std::conditional_t<std::is_base_of_v<BXObject, T>, std::remove_const_t<T>, void>;
};
template <class T>
struct BXHandleTarget<Ref<T>> {
    using type = T;
};
template <class D>
using BXHandleTargetOf = typename BXHandleTarget<std::remove_cvref_t<D>>::type;

// The class that stands for each handle kind; void for the other kinds.
template <char Kind>
using BXKindClass =
    std::conditional_t<Kind == 'O', BXObject,
                       std::conditional_t<Kind == 'T', BXString,
                                          std::conditional_t<Kind == 'N', BXNumber,
                                                             std::conditional_t<Kind == 'X', BXException, void>>>>;

template <char Kind, class D>
constexpr bool BXHandleOfKind() {
    using Target = BXHandleTargetOf<D>;
    using Class = BXKindClass<Kind>;
    if constexpr (std::is_void_v<Target> || std::is_void_v<Class>) return false;
    else return std::is_base_of_v<Class, Target> || std::is_base_of_v<Target, Class>;
}

template <char Kind, class D>
constexpr bool BXScalarOfKind() {
    if constexpr (Kind == 'Y') return std::is_same_v<D, BXSelector>;
    else if constexpr (Kind == 'Z') return std::is_same_v<D, bool>;
    else if constexpr (std::is_enum_v<D>) return Kind == 'I';
    else if constexpr (!std::is_integral_v<D> || std::is_same_v<D, bool>) return false;
    else if constexpr (Kind == 'I') return sizeof(D) >= 4;
    else return Kind == 'H' && sizeof(D) >= 2;
}

// Whether a parameter or result of type P has the kind.
template <char Kind, class P>
concept BXOfKind = BXHandleOfKind<Kind, std::remove_cvref_t<P>>() || BXScalarOfKind<Kind, std::remove_cvref_t<P>>();

// An argument on its way to a member's parameter; see BXKindArgument.
template <char Kind, class V>
class BXKindedArgument {
public:
    BXKindedArgument(V value, size_t index) : _value(value), _index(index) {}

    template <class P>
        requires BXOfKind<Kind, P>
    operator P() const {
        using Target = BXHandleTargetOf<P>;
        if constexpr (std::is_void_v<Target>) {
            return static_cast<P>(_value);
        } else {
            auto cast = dynamic_cast<Target*>(_value);
            if (_value && !cast) BXRaiseBadArgument(_index, _value, "an object of the expected class");
            return P(cast);
        }
    }

private:
    V _value;
    size_t _index;
};

// Argument `index` (from 1) of a by-name call, of the given kind, for the member's parameter.
template <char Kind, class V>
BXKindedArgument<Kind, V> BXKindArgument(V value, size_t index) {
    return BXKindedArgument<Kind, V>(value, index);
}

// The member's result, which must have the given kind.
template <char Kind, class R>
std::decay_t<R> BXKindResult(R&& result) {
    static_assert(BXOfKind<Kind, R>, "the member's result does not have the kind that the binding table gives it");
    return std::forward<R>(result);
}

// Makes the call, whose member must answer nothing, as the table's void result says.
template <class Call>
void BXKindVoid(Call call) {
    static_assert(std::is_void_v<decltype(call())>, "the member answers a result where the binding table gives none");
    call();
}

}  // namespace internal

#endif
