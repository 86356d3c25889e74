// BXJavaClassMappings.cpp - custom conversions of the objects of a native class, and the Java
// objects they make.
#include "trestle/Trestle.h"
#include "trestle/internal/BXJavaRuntime.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace internal {
namespace {

struct Mapping {
    std::string hostClassName;
    jclass javaClass;  // a global reference; none when the Java class name names no Java class
    BXJavaToHostConverter toHost;
    BXHostToJavaConverter toJava;
    BXHostKindTest isOfKind;
};

// In registration order; an object takes the first mapping that applies to it.
struct Mappings {
    std::shared_mutex lock;
    std::vector<Mapping> entries;
    std::atomic<bool> any{false};  // lets crossings skip the lock while nothing is registered
};
Mappings& mappings() {
    static Mappings* table = new Mappings;  // lives until the process ends
    return *table;
}

bool applies(const Mapping& mapping, const BXObject* object) {
    if (mapping.isOfKind) return mapping.isOfKind(object);
    for (const BXClass* c = object->classObject(); c; c = c->superclass())
        if (c->name() == mapping.hostClassName) return true;
    return false;
}

}  // namespace

jobject BXConvertWithClassMapping(BXObject* object) {
    Mappings& table = mappings();
    if (!table.any.load(std::memory_order_acquire)) return nullptr;
    BXHostToJavaConverter converter = BXJavaConverterForObject(object);
    return converter ? converter(object) : nullptr;
}

std::optional<Ref<BXObject>> BXConvertJavaWithClassMapping(JNIEnv* env, jobject handle) {
    Mappings& table = mappings();
    if (!table.any.load(std::memory_order_acquire)) return std::nullopt;
    BXJavaToHostConverter converter = nullptr;
    {
        std::shared_lock guard(table.lock);
        for (const Mapping& m : table.entries) {
            if (m.toHost && m.javaClass && env->IsInstanceOf(handle, m.javaClass)) {
                converter = m.toHost;
                break;
            }
        }
    }
    if (!converter) return std::nullopt;
    return converter(handle);
}

}  // namespace internal

void BXSetJavaClassMappings(const char* javaClassName, const char* hostClassName, BXJavaToHostConverter toHost,
                            BXHostToJavaConverter toJava, BXHostKindTest isOfKind) {
    if (!javaClassName || !hostClassName || !toJava)
        BXException::raise(BXInvalidArgumentException, "a class mapping needs a Java class name, a native class name and a native-to-Java converter");
    JNIEnv* env = internal::BXJavaThreadEnvironment();
    // A name that is no JVM class name ("-FakeJavaClassName") leaves the mapping without a Java
    // side; a Java-to-native converter needs one.
    jclass javaClass = nullptr;
    if (jclass local = env->FindClass(javaClassName)) {
        javaClass = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
    } else {
        env->ExceptionClear();
        if (toHost)
            BXException::raise(BXInvalidArgumentException, "the Java class \"%s\" of a mapping with a Java-to-native converter does not exist",
                               javaClassName);
    }
    internal::Mappings& table = internal::mappings();
    std::unique_lock guard(table.lock);
    table.entries.push_back({hostClassName, javaClass, toHost, toJava, isOfKind});
    table.any.store(true, std::memory_order_release);
}

BXHostToJavaConverter BXJavaConverterForObject(const BXObject* object) {
    if (!object) return nullptr;
    internal::Mappings& table = internal::mappings();
    std::shared_lock guard(table.lock);
    for (const internal::Mapping& m : table.entries)
        if (internal::applies(m, object)) return m.toJava;
    return nullptr;
}

jobject BXCreateExplicitJavaWrapper(BXObject* object, jclass javaClass) {
    using namespace internal;
    if (!object || !javaClass) BXException::raise(BXInvalidArgumentException, "a Java wrapper needs a native object and a Java class");
    JNIEnv* env = BXJavaThreadEnvironment();
    if (!env->IsAssignableFrom(javaClass, java.nativeObject))
        BXException::raise(BXInvalidArgumentException, "Java class %s cannot stand for %@: it is no tarn.util.NativeObject",
                           BXJavaClassName(env, javaClass), object);
    jobject wrapper = env->AllocObject(javaClass);
    if (!wrapper) BXRaisePendingJavaException(env);
    BXAssociateJavaObjectNoRetain(wrapper, Ref<BXObject>(object));
    return wrapper;
}
