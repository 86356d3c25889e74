// BXMethod.h - turns C++ member functions and lambdas into invokers for calls by name.
//
// Registering an operation for calls by name:
//
//   BXEntity::staticClass()->addMethod("entityNamed:", BXMethod(&MWModel::entityNamed));
//   BXString::staticClass()->addMethod("sqlString", BXFunction([](BXString* self) { ... }));
//
// Arguments arrive as objects and are converted to the parameter types: object pointers and
// Ref<T> by checked cast, booleans and numbers from BXNumber, selectors from strings. Results go
// back the other way (void answers none). A wrong argument class raises
// BXInvalidArgumentException naming the argument.
#ifndef PLINTH_BXMETHOD_H
#define PLINTH_BXMETHOD_H

#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"
#include "plinth/PlinthExport.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace internal {

// Wraps a C++ callable in a BXInvoker, a closure that takes a receiver and an array of objects.
// The signature is deduced when the program is compiled; at call time the invoker checks the
// argument count, converts the arguments by parameter type, makes the call and turns the result
// back into an object. Member functions are first wrapped in lambdas that take the receiver as
// first parameter, so they share one path with function objects, receiver check included. Class
// functions have their own path without that check.
template <class T>
struct BXIsRef : std::false_type {};
template <class T>
struct BXIsRef<Ref<T>> : std::true_type {
    using Element = T;
};

// Index 0 means the receiver and arguments count from 1, which is why the invokers pass I + 1.
// Since it does not return, the converters can use their cast result right after the check.
[[noreturn]] PLINTH_EXPORT void BXRaiseBadArgument(size_t index, const BXObject* argument, const char* expected);

// The argument as a value of the parameter's type (a value, also for reference parameters, which
// bind to it for the length of the call).
template <class P>
std::remove_cvref_t<P> BXArgumentFromObject(BXObject* object, size_t index) {
    using D = std::remove_cvref_t<P>;
    if constexpr (std::is_pointer_v<D>) {
        using T = std::remove_pointer_t<D>;
        // None passes as a null pointer without an error, so the called function has to cope with
        // null.
        if (!object) return nullptr;
        auto cast = dynamic_cast<T*>(object);
        if (!cast) BXRaiseBadArgument(index, object, "an object of the expected class");
        return cast;
    } else if constexpr (BXIsRef<D>::value) {
        return D(BXArgumentFromObject<typename BXIsRef<D>::Element*>(object, index));
    } else if constexpr (std::is_same_v<D, BXSelector>) {
        return BXSelectorFromString(BXArgumentFromObject<BXString*>(object, index));
    } else if constexpr (std::is_same_v<D, bool>) {
        if (!object) return false;
        auto n = dynamic_cast<BXNumber*>(object);
        if (!n) BXRaiseBadArgument(index, object, "a number");
        return n->boolValue();
    } else if constexpr (std::is_floating_point_v<D>) {
        if (!object) return 0;
        auto n = dynamic_cast<BXNumber*>(object);
        if (!n) BXRaiseBadArgument(index, object, "a number");
        return static_cast<D>(n->doubleValue());
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        // None becomes zero, for an enum even if no enumerator has that value.
        if (!object) return D{};
        auto n = dynamic_cast<BXNumber*>(object);
        if (!n) BXRaiseBadArgument(index, object, "a number");
        // is_unsigned_v is false for every enum, so enums are read through longLongValue. The cast
        // does not check the range: 300 for an 8-bit unsigned parameter arrives as 44.
        if constexpr (std::is_unsigned_v<D>) return static_cast<D>(n->unsignedLongLongValue());
        else return static_cast<D>(n->longLongValue());
    } else {
        // The condition depends on P so that it fails only when this branch is instantiated, not
        // whenever the header is included.
        static_assert(sizeof(P) == 0, "parameter type cannot be passed by name");
    }
}

// The order of the tests matters: bool also counts as an unsigned integral type, so it has to be
// picked out first to be answered as a boolean number.
template <class R>
Ref<BXObject> BXResultToObject(R&& result) {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<D>) return Ref<BXObject>(const_cast<std::remove_const_t<std::remove_pointer_t<D>>*>(result));
    else if constexpr (BXIsRef<D>::value) return Ref<BXObject>(result.get());
    else if constexpr (std::is_same_v<D, bool>) return BXNumber::numberWithBool(result);
    else if constexpr (std::is_same_v<D, BXSelector>) return BXStringFromSelector(result);
    else if constexpr (std::is_floating_point_v<D>) return BXNumber::numberWithDouble(static_cast<double>(result));
    else if constexpr (std::is_enum_v<D>) return BXNumber::numberWithLongLong(static_cast<long long>(result));
    else if constexpr (std::is_unsigned_v<D>) return BXNumber::numberWithUnsignedLongLong(result);
    else if constexpr (std::is_integral_v<D>) return BXNumber::numberWithLongLong(result);
    else static_assert(sizeof(R) == 0, "result type cannot be answered by name");
}

template <class Self, class R, class... P, class Call>
BXInvoker BXMakeInvoker(Call call) {
    return [call](BXObject* self, BXArguments arguments) -> Ref<BXObject> {
        // The count must match exactly, and it is checked before any arguments[I] is read; the
        // expansion below relies on that to stay in bounds.
        if (arguments.size() != sizeof...(P))
            BXException::raise(BXInvalidArgumentException, "%u arguments given, %u expected",
                               arguments.size(), sizeof...(P));
        // A dynamic_cast of null gives null, so a none receiver raises here, unlike a none
        // argument.
        auto target = dynamic_cast<Self*>(self);
        if (!target) BXRaiseBadArgument(0, self, "a receiver of the expected class");
        return [&]<size_t... I>(std::index_sequence<I...>) -> Ref<BXObject> {
            if constexpr (std::is_void_v<R>) {
                call(target, BXArgumentFromObject<P>(arguments[I], I + 1)...);
                return nullptr;
            } else {
                return BXResultToObject(call(target, BXArgumentFromObject<P>(arguments[I], I + 1)...));
            }
        }(std::index_sequence_for<P...>{});
    };
}

// Reads the signature from the type of the call operator. The operator must be const, not
// overloaded and not generic, and its first parameter must be a pointer to the receiver; a mutable
// lambda matches no specialization and does not compile.
template <class F>
struct BXCallableTraits : BXCallableTraits<decltype(&F::operator())> {};
template <class C, class R, class Self, class... P>
struct BXCallableTraits<R (C::*)(Self*, P...) const> {
    using Receiver = Self;
    using Result = R;
    template <class F>
    static BXInvoker make(F f) { return BXMakeInvoker<Self, R, P...>(std::move(f)); }
};
// noexcept is part of a function's type, so such lambdas need a match of their own.
template <class C, class R, class Self, class... P>
struct BXCallableTraits<R (C::*)(Self*, P...) const noexcept> : BXCallableTraits<R (C::*)(Self*, P...) const> {};

}  // namespace internal

template <class C, class R, class... P>
BXInvoker BXMethod(R (C::*member)(P...)) {
    // std::forward<P> moves by-value parameters on into the member function and leaves lvalue
    // references as they are.
    return internal::BXMakeInvoker<C, R, P...>([member](C* self, P... args) -> R { return (self->*member)(std::forward<P>(args)...); });
}
// Const and noexcept each change the member pointer's type, hence one overload for each
// combination.
template <class C, class R, class... P>
BXInvoker BXMethod(R (C::*member)(P...) const) {
    return internal::BXMakeInvoker<C, R, P...>([member](C* self, P... args) -> R { return (self->*member)(std::forward<P>(args)...); });
}
template <class C, class R, class... P>
BXInvoker BXMethod(R (C::*member)(P...) noexcept) {
    return internal::BXMakeInvoker<C, R, P...>([member](C* self, P... args) -> R { return (self->*member)(std::forward<P>(args)...); });
}
template <class C, class R, class... P>
BXInvoker BXMethod(R (C::*member)(P...) const noexcept) {
    return internal::BXMakeInvoker<C, R, P...>([member](C* self, P... args) -> R { return (self->*member)(std::forward<P>(args)...); });
}
// A lambda or function object whose first parameter is the receiver.
template <class F>
BXInvoker BXFunction(F f) { return internal::BXCallableTraits<F>::make(std::move(f)); }

// A class operation: a function without receiver (static member functions, factories).
template <class R, class... P>
BXInvoker BXClassFunction(R (*function)(P...)) {
    // The receiver is neither named nor checked, so it may be none.
    return [function](BXObject*, BXArguments arguments) -> Ref<BXObject> {
        if (arguments.size() != sizeof...(P))
            BXException::raise(BXInvalidArgumentException, "%u arguments given, %u expected",
                               arguments.size(), sizeof...(P));
        return [&]<size_t... I>(std::index_sequence<I...>) -> Ref<BXObject> {
            if constexpr (std::is_void_v<R>) {
                function(internal::BXArgumentFromObject<P>(arguments[I], I + 1)...);
                return nullptr;
            } else {
                return internal::BXResultToObject(function(internal::BXArgumentFromObject<P>(arguments[I], I + 1)...));
            }
        }(std::index_sequence_for<P...>{});
    };
}

#endif
