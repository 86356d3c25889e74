// BXJavaStubFrame.cpp - the out-of-line parts of the stub frame.
#include "frame/BXJavaStubFrame.h"

#include <string>

namespace frame {

// Reached from `result` only for a non-null answer that failed the cast to its kind's class; a
// null answer is converted instead.
void raiseWrongResult(char kind, BXObject* result) {
    BXException::raise(BXInvalidArgumentException, "operation answered %@, which is no value of kind %s", result,
                       std::string(1, kind));
}

// The stubs call this after converting the arguments, so a missing operation raises inside their
// try block and reaches Java as an exception.
const BXInvoker& instanceInvoker(BXClass* cls, BXSelector selector) {
    const BXInvoker* invoker = cls->methodForSelector(selector);
    if (!invoker)
        BXException::raise(BXInvalidArgumentException, "class \"%s\" has no operation \"%s\"", cls->name(), selector.name());
    return *invoker;
}

const BXInvoker& classInvoker(BXClass* cls, BXSelector selector) {
    const BXInvoker* invoker = cls->classMethodForSelector(selector);
    if (!invoker)
        BXException::raise(BXInvalidArgumentException, "class \"%s\" has no class operation \"%s\"", cls->name(),
                           selector.name());
    return *invoker;
}

BXObject* itself(BXObject* receiver) noexcept { return receiver; }

void signalNoReceiver(BXJavaExecEnv* ee, const Method& method) {
    std::string message = std::string(method.javaClass) + "." + method.javaName + ": the receiver has no native object";
    SignalError(ee, "java/lang/NullPointerException", message.c_str());
}

// Handles what is not a BXException, such as std::bad_alloc: the stubs catch BXException first,
// and that goes to BXRaiseExceptionInJava.
void signalFailure(BXJavaExecEnv* ee, const std::exception& failure) {
    SignalError(ee, "java/lang/RuntimeException", failure.what());
}

void registerNatives(const char* jvmClassName, const JNINativeMethod* methods, size_t count) {
    JNIEnv* env = BXJavaEnvironment();
    jclass cls = env->FindClass(jvmClassName);
    // The null test comes first, so a class that was not found never reaches RegisterNatives.
    if (!cls || env->RegisterNatives(cls, methods, static_cast<jint>(count)) != JNI_OK) {
        // Either failure can leave a Java exception pending; it is cleared because the native
        // exception raised next reports the failure instead.
        env->ExceptionClear();
        BXException::raise(BXInternalInconsistencyException, "the native methods of Java class %s cannot be registered",
                           std::string(jvmClassName));
    }
    // Registration outlasts this local reference, which would otherwise stay until control returns
    // to Java.
    env->DeleteLocalRef(cls);
}

}  // namespace frame
