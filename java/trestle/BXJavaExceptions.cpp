// BXJavaExceptions.cpp - native exceptions in Java and Java exceptions in native code.
//
// A native exception reaches Java as a tarn.util.NativeException holding a reference to it, with
// its name and reason. A Java exception that Java code throws into native code (from an override
// or a Java object called by name) becomes a native exception named after the Java class, with the
// Java message as reason, that carries the Java exception under the user-info key
// "BXJavaThrowable"; when it comes back to Java it is the very Java exception again.
#include "trestle/Trestle.h"
#include "trestle/internal/BXJavaRuntime.h"

#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

namespace internal {
namespace {
constexpr std::string_view javaThrowableKey = "BXJavaThrowable";
}

jthrowable BXExceptionToJavaException(const BXException* exception) {
    if (!exception) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    if (BXDictionary* info = exception->userInfo())
        if (jobject original = BXJavaObjectOfProxy(info->objectForKey(javaThrowableKey)))
            return static_cast<jthrowable>(env->NewLocalRef(original));
    BXLocalRef name(env, BXStringToJavaString(exception->name()));
    BXLocalRef reason(env, BXStringToJavaString(exception->reason()));
    exception->retain();  // the Java exception's reference, given up by its cleaner
    auto peer = static_cast<jlong>(reinterpret_cast<intptr_t>(exception));
    jobject thrown = env->NewObject(java.nativeException, java.exceptionInit, name.get(), reason.get(), peer);
    if (!thrown) exception->release();
    return static_cast<jthrowable>(thrown);
}

Ref<BXException> JavaExceptionToBXException(jthrowable throwable) {
    if (!throwable) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    if (env->IsInstanceOf(throwable, java.nativeException)) {
        auto peer = env->GetLongField(throwable, java.exceptionPeer);
        return reinterpret_cast<BXException*>(static_cast<intptr_t>(peer));
    }
    BXLocalRef cls(env, env->GetObjectClass(throwable));
    BXLocalRef message(env, env->CallObjectMethod(throwable, java.throwableMessage));
    if (env->ExceptionCheck()) env->ExceptionClear();
    Ref<BXMutableDictionary> info = BXMutableDictionary::dictionary();
    info->setObject(BXJavaObjectProxy(env, throwable), javaThrowableKey);
    return BXException::exceptionWithName(BXStr(BXJavaClassName(env, static_cast<jclass>(cls.get()))),
                                          BXStr(BXJavaUTF8(env, static_cast<jstring>(message.get()))),
                                          info);
}

void BXRaiseExceptionInJava(BXJavaExecEnv* ee, const BXException& exception) {
    Ref<BXException> kept = exception.copyException();
    jthrowable thrown = BXExceptionToJavaException(kept);
    if (thrown) ee->jni->Throw(thrown);
}

void BXRaiseJavaException(const char* jvmClassName, const std::string& message) {
    JNIEnv* env = BXJavaThreadEnvironment();
    BXLocalRef cls(env, env->FindClass(jvmClassName));
    if (cls.get()) env->ThrowNew(static_cast<jclass>(cls.get()), message.c_str());
    BXRaisePendingJavaException(env);
    BXException::raise(BXInternalInconsistencyException, "Java exception class %s cannot be thrown", std::string(jvmClassName));
}

void BXRaisePendingJavaException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return;
    BXLocalRef throwable(env, env->ExceptionOccurred());
    env->ExceptionClear();
    Ref<BXException> exception = JavaExceptionToBXException(static_cast<jthrowable>(throwable.get()));
    exception->raise();
}

}  // namespace internal
