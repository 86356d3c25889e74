// BXJavaStubFrame.h - the frame of every generated stub, shared by both binding libraries.
//
// A stub takes the call's argument block (slot 0: the Java object, or the first argument of a
// class method; then the arguments in order) and the calling thread's execution environment. It
// converts the arguments by their kinds, last first, sends one native operation through the
// by-name table of the class it dispatches from, converts the result into slot 0 and answers the
// block advanced by the number of result slots (one for a result, none for void). A native
// exception becomes a Java exception; no C++ exception leaves a stub.
//
// Kinds: O object, T string, N number, Y selector, X exception, Z boolean, I int, H 16-bit value
// (a Java char, zero-extended; 'S' for a constructor's short, sign-extended); 'V' stands for no
// result. Booleans are normalised: any non-zero low byte is true, and a boolean
// result is 1 or 0.
//
// The generated JNI function of a native method builds the block from its JNI arguments, calls
// the stub and reads slot 0; `registerNatives` registers those functions with the Java class.
#ifndef FRAME_BXJAVASTUBFRAME_H
#define FRAME_BXJAVASTUBFRAME_H

#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"
#include "trestle/BXJavaInterpreter.h"
#include "trestle/Trestle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <jni.h>

// Stubs and initialisation functions are the binding libraries' exports.
#define MW_JAVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace frame {

// One Java class's state, held by its stub unit: the native class, looked up once by the class's
// initialisation, and the selectors of its operations.
template <size_t N>
struct ClassState {
    BXClass* nativeClass = nullptr;
    std::array<BXSelector, N == 0 ? 1 : N> selectors{};
    // For classes whose objects belong to one thread at a time: the object an instance stub holds
    // for the calling thread while it runs (BXJavaExclusiveUse).
    BXObject* (*exclusiveUse)(BXObject* receiver) = nullptr;
};

// The objects held while an instance stub runs: the receiver itself (an editing context), or the
// editing context that holds an enterprise object, the receiver itself while none does (defined
// by MWControlJava, which binds the enterprise objects).
BXObject* itself(BXObject* receiver) noexcept;
BXObject* editingContextOrItself(BXObject* receiver) noexcept;

// A native method: its Java class and name (for messages), its operation's index in the class
// state's selectors.
struct Method {
    const char* javaClass;
    const char* javaName;
    size_t selector;
};

template <class T>
inline BXJavaSlot slot(T value) noexcept {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<BXJavaSlot>(value);
    else return static_cast<BXJavaSlot>(value);
}

template <class T>
inline T fromSlot(BXJavaSlot value) noexcept {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<T>(value);
    else if constexpr (std::is_same_v<T, jboolean>) return value != 0 ? JNI_TRUE : JNI_FALSE;
    else return static_cast<T>(value);
}

// An argument from its slot, as the object an operation sent by name takes.
inline Ref<BXObject> argument(char kind, BXJavaSlot value) {
    auto handle = reinterpret_cast<jobject>(value);
    switch (kind) {
    case 'O': return BXJavaHandleToId(handle);
    case 'T': return internal::JavaStringToBXString(static_cast<jstring>(handle));
    case 'N': return internal::JavaNumberToBXNumber(handle);
    case 'Y': return BXStringFromSelector(internal::BXConvertSelFromJava(handle));
    case 'X': return internal::JavaExceptionToBXException(static_cast<jthrowable>(handle));
    case 'Z': return BXNumber::numberWithBool((value & 0xff) != 0);
    case 'I': return BXNumber::numberWithInt(static_cast<int32_t>(value));
    case 'S': return BXNumber::numberWithInt(static_cast<int16_t>(value));  // a constructor's short
    default: return BXNumber::numberWithInt(static_cast<uint16_t>(value));  // 'H': a Java char
    }
}

[[noreturn]] void raiseWrongResult(char kind, BXObject* result);

// A result into its slot.
inline BXJavaSlot result(char kind, BXObject* value) {
    switch (kind) {
    case 'O': return slot(BXIdToJavaHandle(value));
    case 'T': {
        auto string = BXCast<BXString>(value);
        if (value && !string) raiseWrongResult(kind, value);
        return slot(internal::BXStringToJavaString(string));
    }
    case 'N': {
        auto number = BXCast<BXNumber>(value);
        if (value && !number) raiseWrongResult(kind, value);
        return slot(internal::BXNumberToJavaNumber(number));
    }
    case 'Y': {
        auto name = BXCast<BXString>(value);
        if (value && !name) raiseWrongResult(kind, value);
        return slot(internal::BXConvertSelToJava(BXSelectorFromString(name)));
    }
    case 'X': {
        auto exception = BXCast<BXException>(value);
        if (value && !exception) raiseWrongResult(kind, value);
        return slot(internal::BXExceptionToJavaException(exception));
    }
    default: {
        auto number = BXCast<BXNumber>(value);
        if (value && !number) raiseWrongResult(kind, value);
        if (kind == 'Z') return number && number->boolValue() ? 1 : 0;
        long long n = number ? number->longLongValue() : 0;
        return kind == 'I' ? static_cast<BXJavaSlot>(static_cast<int32_t>(n)) : static_cast<BXJavaSlot>(static_cast<int16_t>(n));
    }
    }
}

// Converts the arguments in slots first.. of the block, last first.
template <size_t N>
inline std::array<Ref<BXObject>, N> arguments(const char (&kinds)[N + 1], const BXJavaSlot* first) {
    std::array<Ref<BXObject>, N> converted;
    for (size_t i = N; i-- > 0;) converted[i] = argument(kinds[i], first[i]);
    return converted;
}

template <size_t N>
inline std::array<BXObject*, N == 0 ? 1 : N> borrowed(const std::array<Ref<BXObject>, N>& objects) {
    std::array<BXObject*, N == 0 ? 1 : N> pointers{};
    for (size_t i = 0; i < N; ++i) pointers[i] = objects[i].get();
    return pointers;
}

// The operation's invoker, or a raise naming the class and the operation.
const BXInvoker& instanceInvoker(BXClass* cls, BXSelector selector);
const BXInvoker& classInvoker(BXClass* cls, BXSelector selector);

// The class a stub dispatches from: the receiver's class, above the classes made for Java.
inline BXClass* dispatchClass(const BXObject* receiver) noexcept {
    BXClass* cls = receiver->classObject();
    return receiver->hasReplacedClass() ? BXNativeDispatchClass(cls) : cls;
}

void signalNoReceiver(BXJavaExecEnv* ee, const Method& method);
void signalFailure(BXJavaExecEnv* ee, const std::exception& failure);

// Runs a stub's body, turning a native exception into a Java one. A failed body leaves in slot 0
// whatever was there, an argument of a class method or the receiver, which the JNI function would
// answer as the result; so a stub with a result clears it.
template <class F>
void guarded(BXJavaExecEnv* ee, BXJavaSlot* block, char resultKind, F body) {
    try {
        body();
        return;
    } catch (const BXException& e) {
        internal::BXRaiseExceptionInJava(ee, e);
    } catch (const std::exception& e) {
        signalFailure(ee, e);
    }
    if (resultKind != 'V') block[0] = 0;
}

// Instance method stub. `kinds` holds the argument kinds; `resultKind` is 'V' for none.
template <size_t N, size_t S>
BXJavaSlot* instanceStub(BXJavaSlot* block, BXJavaExecEnv* ee, const ClassState<S>& state, const Method& method,
                         const char (&kinds)[N + 1], char resultKind) {
    internal::BXJavaStubToken token = internal::BXJavaStubEnter();
    guarded(ee, block, resultKind, [&] {
        BXObject* receiver = internal::BXJavaPeerOfHandle(ee->jni, fromSlot<jobject>(block[0]));
        if (!receiver) {
            signalNoReceiver(ee, method);
            if (resultKind != 'V') block[0] = 0;
            return;
        }
        BXJavaExclusiveUse use(state.exclusiveUse ? state.exclusiveUse(receiver) : nullptr);
        BXClass* cls = dispatchClass(receiver);
        auto converted = arguments<N>(kinds, block + 1);
        auto pointers = borrowed(converted);
        Ref<BXObject> answer = instanceInvoker(cls, state.selectors[method.selector])(receiver, BXArguments(pointers.data(), N));
        if (resultKind != 'V') block[0] = result(resultKind, answer);
    });
    internal::BXJavaStubExit(token);
    return block + (resultKind != 'V' ? 1 : 0);
}

// Class method stub: the receiver is the native class; arguments start at slot 0.
template <size_t N, size_t S>
BXJavaSlot* classStub(BXJavaSlot* block, BXJavaExecEnv* ee, const ClassState<S>& state, const Method& method,
                      const char (&kinds)[N + 1], char resultKind) {
    internal::BXJavaStubToken token = internal::BXJavaStubEnter();
    guarded(ee, block, resultKind, [&] {
        auto converted = arguments<N>(kinds, block);
        auto pointers = borrowed(converted);
        Ref<BXObject> answer = classInvoker(state.nativeClass, state.selectors[method.selector])(nullptr, BXArguments(pointers.data(), N));
        if (resultKind != 'V') block[0] = result(resultKind, answer);
    });
    internal::BXJavaStubExit(token);
    return block + (resultKind != 'V' ? 1 : 0);
}

// Constructor stub: allocates the native object, associates it with the Java object before the
// initialiser runs, and keeps the association with whatever the initialiser answers. A nil
// answer or a raise leaves the Java object without a peer and the allocated object released.
template <size_t N, size_t S>
BXJavaSlot* constructorStub(BXJavaSlot* block, BXJavaExecEnv* ee, const ClassState<S>& state, const Method& method,
                            const char (&kinds)[N + 1]) {
    jobject handle = fromSlot<jobject>(block[0]);
    internal::BXJavaStubToken token = internal::BXJavaStubEnter();
    BXObject* allocated = nullptr;
    try {
        Ref<BXObject> object = internal::BXAllocateHostObjectForJavaHandle(handle);
        allocated = object.get();
        BXClass* cls = dispatchClass(allocated);
        internal::BXAssociateJavaObjectNoRetain(handle, std::move(object));
        auto converted = arguments<N>(kinds, block + 1);
        auto pointers = borrowed(converted);
        Ref<BXObject> initialised = instanceInvoker(cls, state.selectors[method.selector])(allocated, BXArguments(pointers.data(), N));
        if (initialised.get() != allocated) {
            Ref<BXObject> dropped = internal::BXDisassociateJavaObjectNoRelease(handle, std::exchange(allocated, nullptr));
            if (initialised) internal::BXAssociateJavaObjectNoRetain(handle, std::move(initialised));
            else SignalError(ee, "java/lang/NullPointerException", "alloc or init returned nil");
        }
    } catch (const BXException& e) {
        if (allocated) Ref<BXObject> dropped = internal::BXDisassociateJavaObjectNoRelease(handle, allocated);
        internal::BXRaiseExceptionInJava(ee, e);
    } catch (const std::exception& e) {
        if (allocated) Ref<BXObject> dropped = internal::BXDisassociateJavaObjectNoRelease(handle, allocated);
        signalFailure(ee, e);
    }
    internal::BXJavaStubExit(token);
    return block;
}

// Registers the JNI functions of a Java class's native methods.
void registerNatives(const char* jvmClassName, const JNINativeMethod* methods, size_t count);

// Interns a class's operation names into its state's selectors.
template <size_t S>
void internSelectors(ClassState<S>& state, const char* const (&operations)[S]) {
    for (size_t i = 0; i < S; ++i) state.selectors[i] = BXSelectorFromString(operations[i]);
}

}  // namespace frame

#endif
