// BXJavaRuntime.cpp - loading the bridge into a JVM, threads and the stub bracket.
#include "trestle/Trestle.h"
#include "trestle/internal/BXJavaRuntime.h"

#include "plinth/BXDeferredReleasePool.h"
#include "plinth/BXString.h"

#include <optional>

namespace internal {

// Brings the bridge up in a JVM and keeps what a thread needs to call Java. JNI_OnLoad fills this
// shared table in a fixed order: the VM, global class references, then, once the natives are
// registered, the member IDs; the value conversions read it afterwards. Per-thread state caches
// the JNI environment and counts nested stubs, so an attachment made here lasts until the thread
// ends, while a deferred-release pool lasts until the outermost stub exits.
BXJavaRefs java;

namespace {

// What a thread keeps: its JNI environment, whether the bridge attached it (and so detaches it
// when it ends), how deep it is in stubs, and the deferred-release pool of the outermost stub.
struct ThreadState {
    JNIEnv* env = nullptr;
    bool attachedHere = false;
    unsigned depth = 0;
    // Empty outside stubs: BXJavaStubEnter fills it at depth 0 and BXJavaStubExit clears it when
    // the depth is back to 0.
    std::optional<BXDeferredReleasePool> pool;
    ~ThreadState() {
        // Members are destroyed after this body, so without the explicit reset a remaining pool
        // would drain with the thread already detached, too late for a release that calls Java.
        pool.reset();
        if (attachedHere && java.vm) java.vm->DetachCurrentThread();
    }
};

ThreadState& threadState() {
    thread_local ThreadState state;
    return state;
}

// The local reference from FindClass ends with the native call, so a global one is kept; it also
// stops the class from being unloaded, which would invalidate its member IDs. A missing class
// gives null with the exception pending.
jclass globalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (!local) return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

// Look up everything the bridge uses; false (with a Java exception pending) when something is
// missing, which means the jar and the library do not match.
bool lookUpJavaClasses(JNIEnv* env) {
    BXJavaRefs& j = java;
    struct { jclass* slot; const char* name; } classes[] = {
        {&j.object, "java/lang/Object"}, {&j.string, "java/lang/String"}, {&j.number, "java/lang/Number"},
        {&j.boolean, "java/lang/Boolean"}, {&j.integer, "java/lang/Integer"}, {&j.shortClass, "java/lang/Short"},
        {&j.byteClass, "java/lang/Byte"}, {&j.longClass, "java/lang/Long"}, {&j.floatClass, "java/lang/Float"},
        {&j.doubleClass, "java/lang/Double"}, {&j.bigDecimal, "java/math/BigDecimal"}, {&j.byteArray, "[B"},
        {&j.instant, "java/time/Instant"}, {&j.list, "java/util/List"}, {&j.map, "java/util/Map"},
        {&j.throwable, "java/lang/Throwable"}, {&j.nativeObject, "tarn/util/NativeObject"},
        {&j.trestle, "tarn/util/Trestle"}, {&j.selector, "tarn/util/Selector"},
        {&j.nativeException, "tarn/util/NativeException"}, {&j.immutableVector, "tarn/util/ImmutableVector"},
        {&j.mutableVector, "tarn/util/MutableVector"}, {&j.immutableHashtable, "tarn/util/ImmutableHashtable"},
        {&j.mutableHashtable, "tarn/util/MutableHashtable"},
    };
    for (auto& c : classes)
        if (!(*c.slot = globalClass(env, c.name))) return false;
    return true;
}

// Member lookups initialise the bridge's classes, whose static initialisers call its natives: so
// they come after the natives are registered.
bool lookUpJavaMethods(JNIEnv* env) {
    BXJavaRefs& j = java;
    j.peer = env->GetFieldID(j.nativeObject, "nativePeer", "J");
    j.selectorName = env->GetFieldID(j.selector, "name", "Ljava/lang/String;");
    j.exceptionPeer = env->GetFieldID(j.nativeException, "nativePeer", "J");
    j.hostClassOf = env->GetStaticMethodID(j.nativeObject, "hostClassOf", "(Ljava/lang/Class;)J");
    j.associate = env->GetStaticMethodID(j.nativeObject, "associate", "(Ltarn/util/NativeObject;JJ)V");
    j.dissociate = env->GetStaticMethodID(j.nativeObject, "dissociate", "(Ltarn/util/NativeObject;)J");
    j.methodsBelow = env->GetStaticMethodID(j.trestle, "methodsBelow", "(Ljava/lang/Class;Ljava/lang/Class;)[Ljava/lang/String;");
    j.flatten = env->GetStaticMethodID(j.trestle, "flatten", "(Ljava/util/Map;)[Ljava/lang/Object;");
    j.trackProxy = env->GetStaticMethodID(j.trestle, "trackProxy", "(Ljava/lang/Object;JI)V");
    j.booleanValueOf = env->GetStaticMethodID(j.boolean, "valueOf", "(Z)Ljava/lang/Boolean;");
    j.integerValueOf = env->GetStaticMethodID(j.integer, "valueOf", "(I)Ljava/lang/Integer;");
    j.longValueOf = env->GetStaticMethodID(j.longClass, "valueOf", "(J)Ljava/lang/Long;");
    j.doubleValueOf = env->GetStaticMethodID(j.doubleClass, "valueOf", "(D)Ljava/lang/Double;");
    // Looked up on Number, so a call dispatches to the override in Integer, Long, Double and so
    // on; Boolean is not a Number and needs its own ID.
    j.longValue = env->GetMethodID(j.number, "longValue", "()J");
    j.doubleValue = env->GetMethodID(j.number, "doubleValue", "()D");
    j.booleanValue = env->GetMethodID(j.boolean, "booleanValue", "()Z");
    j.bigDecimalFromString = env->GetMethodID(j.bigDecimal, "<init>", "(Ljava/lang/String;)V");
    j.toString = env->GetMethodID(j.object, "toString", "()Ljava/lang/String;");
    j.instantOf = env->GetStaticMethodID(j.instant, "ofEpochSecond", "(JJ)Ljava/time/Instant;");
    j.epochSecond = env->GetMethodID(j.instant, "getEpochSecond", "()J");
    j.nano = env->GetMethodID(j.instant, "getNano", "()I");
    j.listToArray = env->GetMethodID(j.list, "toArray", "()[Ljava/lang/Object;");
    // Only the method ID is kept: java.lang.Class is never unloaded, so no global reference is
    // needed.
    jclass classClass = env->FindClass("java/lang/Class");
    j.getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    env->DeleteLocalRef(classClass);
    j.selectorInit = env->GetMethodID(j.selector, "<init>", "(Ljava/lang/String;)V");
    j.exceptionInit = env->GetMethodID(j.nativeException, "<init>", "(Ljava/lang/String;Ljava/lang/String;J)V");
    j.throwableMessage = env->GetMethodID(j.throwable, "getMessage", "()Ljava/lang/String;");
    // A missing member leaves NoSuchFieldError or NoSuchMethodError pending, and a failing static
    // initialiser leaves its own error; this check turns either into a failed load.
    return !env->ExceptionCheck();
}

}  // namespace

JNIEnv* BXJavaThreadEnvironment() {
    ThreadState& state = threadState();
    if (state.env) return state.env;
    if (!java.vm)
        BXException::raise(BXInternalInconsistencyException, "no Java virtual machine has loaded the Java bridge");
    void* env = nullptr;
    // On a thread the JVM already knows, GetEnv fills env and attachedHere stays false, so the
    // thread's end does not detach it.
    if (java.vm->GetEnv(&env, JNI_VERSION_10) == JNI_EDETACHED) {
        JavaVMAttachArgs arguments{JNI_VERSION_10, const_cast<char*>("native thread"), nullptr};
        // JVM shutdown does not wait for daemon threads, so a long-lived native thread cannot hold
        // it up.
        if (java.vm->AttachCurrentThreadAsDaemon(&env, &arguments) != JNI_OK)
            BXException::raise(BXInternalInconsistencyException, "this thread cannot be attached to the Java virtual machine");
        state.attachedHere = true;
    }
    state.env = static_cast<JNIEnv*>(env);
    return state.env;
}

// A null string, or one whose characters cannot be obtained, gives empty text. The bytes are JNI's
// modified UTF-8, in which NUL takes two bytes.
std::string BXJavaUTF8(JNIEnv* env, jstring string) {
    if (!string) return {};
    const char* utf = env->GetStringUTFChars(string, nullptr);
    std::string text(utf ? utf : "");
    if (utf) env->ReleaseStringUTFChars(string, utf);
    return text;
}

std::string BXJavaClassName(JNIEnv* env, jclass cls) {
    BXLocalRef name(env, BXJavaChecked(env, env->CallObjectMethod(cls, java.getName)));
    return BXJavaUTF8(env, static_cast<jstring>(name.get()));
}

// Nested stubs share one pool: native code calling Java that calls native again goes from depth 1
// to 2 without a new one. The token points at this thread's state, so the matching exit must run
// on the same thread, once per enter.
BXJavaStubToken BXJavaStubEnter() {
    ThreadState& state = threadState();
    if (state.depth++ == 0) state.pool.emplace();
    return {&state};
}

void BXJavaStubExit(BXJavaStubToken token) noexcept {
    auto& state = *static_cast<ThreadState*>(token.state);
    if (--state.depth == 0) state.pool.reset();
}

}  // namespace internal

JNIEnv* BXJavaEnvironment() { return internal::BXJavaThreadEnvironment(); }

void SignalError(BXJavaExecEnv* ee, const char* className, const char* message) {
    JNIEnv* env = ee->jni;
    // When the class is not found, FindClass has already left its own exception pending, so Java
    // sees an error either way.
    jclass cls = env->FindClass(className);
    if (cls) env->ThrowNew(cls, message);
}

extern "C" TRESTLE_EXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_10) != JNI_OK) return JNI_ERR;
    // Set before the lookups, because static initialisers they trigger can call natives that need
    // BXJavaThreadEnvironment.
    internal::java.vm = vm;
    auto jni = static_cast<JNIEnv*>(env);
    if (!internal::lookUpJavaClasses(jni)) return JNI_ERR;
    internal::BXRegisterBridgeNatives(jni);
    if (jni->ExceptionCheck() || !internal::lookUpJavaMethods(jni)) return JNI_ERR;
    return JNI_VERSION_10;
}
