// Trestle.h - the bridge between the Java virtual machine and native objects.
//
// Associations. A Java object that stands for a native object (a tarn.util.NativeObject) holds
// the native object's address in its `long` peer field. The bridge keeps, per native object, a
// weak global reference to its Java peer, so a native object keeps one Java object while that
// object lives; `BXIdToJavaHandle` answers it, or makes one of the Java class registered for
// the nearest class of the native object. Each association owns one reference to its native
// object, given up when the Java object is collected (java.lang.ref.Cleaner; the release runs
// on the cleaner's thread and may run on any thread). The Java object of a Java subclass of a
// bound class is held strongly as well while native code owns its native object too
// (ReplaceRetainReleaseMethods, below).
//
// Values. Strings travel as java.lang.String (through UTF-16), numbers as java.lang.Boolean,
// Integer, Long or Double (decimal numbers as java.math.BigDecimal), data as byte[], dates as
// java.time.Instant, selectors as tarn.util.Selector, exceptions as tarn.util.NativeException,
// arrays and dictionaries as tarn.util.ImmutableVector / MutableVector and ImmutableHashtable /
// MutableHashtable (peers of the native collections). Java lists and maps that are not peers
// arrive as native copies. Any other Java object arrives as a native proxy that answers, by
// name, the methods of its Java class; back in Java it is the same Java object again.
//
// Custom conversions. A layer gives the objects of a native class, or of a kind such as faults,
// Java objects of its own making (BXSetJavaClassMappings, below).
//
// Java subclasses. Constructing a Java subclass of a bound class makes (once per Java class) a
// native class below the bound native class, registered under the Java class name, whose by-name
// table calls the subclass's Java methods: native code that sends an operation by name to the
// object reaches the Java override, while the stubs dispatch from the nearest native class, so
// `super` in Java reaches the native implementation.
//
// Threads. A thread that native code calls Java from is attached to the JVM on first use and
// detached when it ends. Between `BXJavaStubEnter` and `BXJavaStubExit` a thread has a
// deferred-release pool, so what an operation defers is released when the outermost stub returns.
//
// Names that begin with an underscore and a capital are reserved in C++; they drop the underscore
// and live in namespace internal (`_BXJavaStubEnter` is `internal::BXJavaStubEnter`).
#ifndef TRESTLE_TRESTLE_H
#define TRESTLE_TRESTLE_H

#include "plinth/BXException.h"
#include "plinth/BXObject.h"
#include "trestle/BXJavaInterpreter.h"
#include "trestle/TrestleExport.h"

#include <cstddef>
#include <string>
#include <jni.h>

class BXString;
class BXNumber;

// The calling thread's JNI environment; attaches the thread to the JVM if it is not attached.
// Raises BXInternalInconsistencyException when no JVM has loaded the bridge.
TRESTLE_EXPORT JNIEnv* BXJavaEnvironment();

// One bound instance method of a class: its Java name, native operation and argument kinds (the
// letters of the stub frame). A Java subclass that declares a method of this name and arity
// overrides the operation for calls by name.
struct BXJavaBoundMethod {
    const char* javaName;
    const char* operation;
    const char* arguments;
};

// Object conversions (kind O).
TRESTLE_EXPORT Ref<BXObject> BXJavaHandleToId(jobject handle);
TRESTLE_EXPORT jobject BXIdToJavaHandle(BXObject* object);

// Custom conversions. A native class whose objects need Java objects of the bridge's own making
// registers converters with BXSetJavaClassMappings: when an object of that class (or of a kind,
// below) crosses to Java without a Java peer, `toJava` makes its Java object (normally with
// BXCreateExplicitJavaWrapper); when a Java object of the mapping's Java class crosses to native
// code, `toHost` (optional) makes its native object. A Java class name that names no JVM class
// ("-FakeJavaClassName") gives the mapping no Java side. The mapping applies to the objects of
// the native class named and of its subclasses; a kind that is no class of its own (a fault is an
// object of its final class that carries a handler) gives `isOfKind` instead. The first mapping
// registered that applies wins; a `toJava` that answers none leaves the object to the bridge's
// own conversion.
using BXJavaToHostConverter = Ref<BXObject> (*)(jobject handle);
using BXHostToJavaConverter = jobject (*)(BXObject* object);
using BXHostKindTest = bool (*)(const BXObject* object);
TRESTLE_EXPORT void BXSetJavaClassMappings(const char* javaClassName, const char* hostClassName,
                                           BXJavaToHostConverter toHost, BXHostToJavaConverter toJava,
                                           BXHostKindTest isOfKind = nullptr);
// The native-to-Java converter of the mapping that applies to an object, or none.
TRESTLE_EXPORT BXHostToJavaConverter BXJavaConverterForObject(const BXObject* object);
// Has the bridge take over the count operations of a class's objects (and its subclasses'): from
// then on an object of the class that has a Java peer holds that peer strongly while native code
// owns the object too, and only weakly while the Java peer is its one owner, so the Java object,
// with its fields, lives as long as native code keeps the native one, and both can be collected
// once it does not. Only the classes made for Java subclasses of bound classes have Java objects
// with state of their own; the bridge takes theirs over when it makes them. Answers whether the
// class's counts are taken over: false for any other class (a bound class's Java object holds
// nothing that a new one would not). Raises BXInvalidArgumentException for none.
TRESTLE_EXPORT bool ReplaceRetainReleaseMethods(BXClass* hostClass);
// The Java class registered for the nearest class of `cls` that has one (a global reference the
// bridge keeps), or none.
TRESTLE_EXPORT jclass BXHostClassToJavaClass(const BXClass* cls);
// A new Java object of `javaClass` (a tarn.util.NativeObject) standing for `object`, associated
// with it as its Java peer from now on; a local reference.
TRESTLE_EXPORT jobject BXCreateExplicitJavaWrapper(BXObject* object, jclass javaClass);

// Objects that belong to one thread at a time (editing contexts and what they hold, mutable
// collections): Java code may hand them to several threads at once, so a call holds its object
// for the calling thread and raises BXInvalidArgumentException, naming the object's class, when
// another thread holds it. The holding thread may call again (a delegate that calls back).
// Nothing is held for none.
class TRESTLE_EXPORT BXJavaExclusiveUse {
public:
    explicit BXJavaExclusiveUse(const BXObject* object);
    BXJavaExclusiveUse(const BXJavaExclusiveUse&) = delete;
    BXJavaExclusiveUse& operator=(const BXJavaExclusiveUse&) = delete;
    ~BXJavaExclusiveUse();

private:
    const BXObject* _object;
};

// Registration, run by the binding libraries' initialisation.
TRESTLE_EXPORT void BXSetJavaClassForHostClass(const char* javaClassName, BXClass* hostClass);
TRESTLE_EXPORT void BXRegisterJavaMethods(BXClass* hostClass, size_t count, const BXJavaBoundMethod* table);
TRESTLE_EXPORT void BXSetJavaMethodForHostSelector(const char* javaMethodName, const char* operation);
// Notes a Java class whose native class is not in this process: initialising it fails with an
// error naming both.
TRESTLE_EXPORT void BXNoteMissingHostClass(const char* javaClassName, const char* hostClassName);

// The native class that a bridge-made class stands in for: the nearest class above it that the
// bridge did not make for a Java class.
TRESTLE_EXPORT BXClass* BXNativeDispatchClass(BXClass* cls) noexcept;

// The number of live associations, or of those whose native object is of the class named (tests
// and benchmarks watch them fall as Java objects are collected).
TRESTLE_EXPORT size_t BXJavaAssociationCount(const char* className = nullptr);

namespace internal {

// Brackets every stub: the token carries the thread's state from one to the other.
struct BXJavaStubToken {
    void* state;
};
TRESTLE_EXPORT BXJavaStubToken BXJavaStubEnter();
TRESTLE_EXPORT void BXJavaStubExit(BXJavaStubToken token) noexcept;

// Makes the JVM throw the Java exception that stands for `exception` when the stub returns.
TRESTLE_EXPORT void BXRaiseExceptionInJava(BXJavaExecEnv* ee, const BXException& exception);
// The Java exception that stands for a native one, and back (not thrown).
TRESTLE_EXPORT jthrowable BXExceptionToJavaException(const BXException* exception);
TRESTLE_EXPORT Ref<BXException> JavaExceptionToBXException(jthrowable throwable);

// Raises, as a native exception, a new Java exception of the JVM class named (for example
// "java/lang/IllegalArgumentException") with the message; back in Java it is that exception.
[[noreturn]] TRESTLE_EXPORT void BXRaiseJavaException(const char* jvmClassName, const std::string& message);

// Value conversions (kinds T, N, Y).
TRESTLE_EXPORT Ref<BXString> JavaStringToBXString(jstring string);
TRESTLE_EXPORT jstring BXStringToJavaString(const BXString* string);
TRESTLE_EXPORT Ref<BXNumber> JavaNumberToBXNumber(jobject number);
TRESTLE_EXPORT jobject BXNumberToJavaNumber(const BXNumber* number);
TRESTLE_EXPORT BXSelector BXConvertSelFromJava(jobject selector);
TRESTLE_EXPORT jobject BXConvertSelToJava(BXSelector selector);

// Constructors: a new, uninitialised native object for the Java object being constructed (of the
// bridge-made class when the Java object's class is a Java subclass of a bound class).
[[nodiscard]] TRESTLE_EXPORT Ref<BXObject> BXAllocateHostObjectForJavaHandle(jobject handle);
// Records the pair; the association takes over the reference that `object` holds.
TRESTLE_EXPORT void BXAssociateJavaObjectNoRetain(jobject handle, Ref<BXObject> object);
// Removes the pair and answers the reference the association held.
[[nodiscard]] TRESTLE_EXPORT Ref<BXObject> BXDisassociateJavaObjectNoRelease(jobject handle, BXObject* object);

// The native object in a Java object's peer field (none for 0), for instance stubs.
TRESTLE_EXPORT BXObject* BXJavaPeerOfHandle(JNIEnv* env, jobject handle) noexcept;

}  // namespace internal

#endif
