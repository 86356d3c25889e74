// BXJavaRuntime.h - what the parts of Trestle share: the JVM, the Java classes and members the
// bridge uses (looked up once when the bridge loads), and the calling thread's state.
#ifndef TRESTLE_INTERNAL_BXJAVARUNTIME_H
#define TRESTLE_INTERNAL_BXJAVARUNTIME_H

#ifndef MW_INSIDE_TRESTLE
#error "trestle/internal/BXJavaRuntime.h is internal to Trestle"
#endif

#include "plinth/BXObject.h"

#include <jni.h>
#include <optional>
#include <string>

namespace internal {

// Global references and member IDs, valid from JNI_OnLoad on.
struct BXJavaRefs {
    JavaVM* vm = nullptr;
    jclass object, string, number, boolean, integer, shortClass, byteClass, longClass, floatClass, doubleClass;
    jclass bigDecimal, byteArray, instant, list, map, throwable;
    jclass nativeObject, trestle, selector, nativeException;
    jclass immutableVector, mutableVector, immutableHashtable, mutableHashtable;
    jfieldID peer, selectorName, exceptionPeer;
    jmethodID hostClassOf, associate, dissociate, methodsBelow, flatten, trackProxy;
    jmethodID booleanValueOf, integerValueOf, longValueOf, doubleValueOf, longValue, doubleValue, booleanValue;
    jmethodID bigDecimalFromString, toString, instantOf, epochSecond, nano, listToArray, getName;
    jmethodID selectorInit, exceptionInit, throwableMessage;
};
extern BXJavaRefs java;

// The calling thread's environment, attaching the thread when it is not attached.
JNIEnv* BXJavaThreadEnvironment();

// A local reference that is deleted at the end of the scope.
class BXLocalRef {
public:
    BXLocalRef(JNIEnv* env, jobject ref) noexcept : _env(env), _ref(ref) {}
    BXLocalRef(const BXLocalRef&) = delete;
    BXLocalRef& operator=(const BXLocalRef&) = delete;
    ~BXLocalRef() { if (_ref) _env->DeleteLocalRef(_ref); }
    jobject get() const noexcept { return _ref; }
    jobject release() noexcept { jobject r = _ref; _ref = nullptr; return r; }

private:
    JNIEnv* _env;
    jobject _ref;
};

// Text of a Java string, in UTF-8.
std::string BXJavaUTF8(JNIEnv* env, jstring string);
// The Java class name of a Java class object, with dots.
std::string BXJavaClassName(JNIEnv* env, jclass cls);

// Takes the exception pending in the calling thread's JVM, if any, and raises it as a native
// exception (a Java exception thrown by Java code that native code called).
void BXRaisePendingJavaException(JNIEnv* env);

// The answer of a call into Java, once an exception that the call threw is raised as a native one.
template <class T>
T BXJavaChecked(JNIEnv* env, T answer) {
    BXRaisePendingJavaException(env);
    return answer;
}

// Associations (BXJavaAssociations.cpp).
jobject BXExistingJavaPeer(JNIEnv* env, const BXObject* object);
jobject BXMakeJavaPeer(BXObject* object);
BXClass* BXHostClassForJavaClassName(const std::string& name);
// Registers a class made for the Java class `cls` (named `name`, with dots).
void BXRegisterMadeHostClass(JNIEnv* env, jclass cls, const std::string& name, BXClass* made);
// Native arrays and dictionaries from Java arrays (keys and values in turn for dictionaries).
Ref<BXObject> BXJavaArrayToBXArray(JNIEnv* env, jobjectArray elements, bool mutableArray);
Ref<BXObject> BXJavaEntriesToBXDictionary(JNIEnv* env, jobjectArray keysAndValues, bool mutableDictionary);
// Custom conversions (BXJavaClassMappings.cpp): the Java object that the mapping applying to a
// native object makes for it (none when no mapping applies), and the native object for a Java
// object of a mapping's Java class (nothing when no mapping has its class).
jobject BXConvertWithClassMapping(BXObject* object);
std::optional<Ref<BXObject>> BXConvertJavaWithClassMapping(JNIEnv* env, jobject handle);
// Native methods of NativeObject and Trestle (BXJavaAssociations.cpp).
void BXJavaReleasePeer(JNIEnv* env, jlong peer, jlong weak);
void BXJavaRequireHostClass(JNIEnv* env, jstring jvmName);
// Registers the bridge's own Java classes' native methods (BXJavaCollections.cpp).
void BXRegisterBridgeNatives(JNIEnv* env);
// A native proxy of a Java object that is no peer, and its Java object (BXJavaMadeClasses.cpp).
Ref<BXObject> BXJavaObjectProxy(JNIEnv* env, jobject object);
jobject BXJavaObjectOfProxy(const BXObject* object);
// Gives up the reference that a long-lived proxy's Java object held (its cleaner calls it).
void BXJavaReleaseProxy(jlong proxy, jint hash);
// The native class for a Java class (for NativeObject.defineHostClass).
BXClass* BXDefineHostClass(JNIEnv* env, jclass cls);

}  // namespace internal

#endif
