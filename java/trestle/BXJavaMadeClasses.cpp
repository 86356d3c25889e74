// BXJavaMadeClasses.cpp - native classes made for Java classes, and proxies of Java objects.
//
// For a Java subclass of a bound class the bridge makes a native class below the bound native
// class; for any other Java class (a delegate, an observer) one below BXJavaObject, the proxy
// class. The made class is registered under the Java class name (with dots, which no native class
// name has: that is how the bridge knows the classes it made), and its by-name table calls the
// public instance methods that the Java class and its superclasses below the bound class declare.
// A method's operation is the one a bound class of the chain binds under that Java name, else
// the one the operation-name mapping table gives, else the Java name (with a colon for one
// argument); methods of more arguments that neither names are not reachable by name.
#include "trestle/Trestle.h"
#include "trestle/internal/BXJavaRuntime.h"

#include "plinth/BXMethod.h"
#include "plinth/BXNumber.h"
#include "plinth/BXScopeExit.h"
#include "plinth/BXString.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A native object standing for a Java object that is no peer. A proxy of a Java object that
// lives on (a delegate, an observer) is one per Java object, held by the Java object and released
// by its cleaner, and refers to it weakly; a proxy of a Java exception on its way through native
// code holds it strongly, since nothing else may.
class BXJavaObject : public BXObject {
    BX_CLASS(BXJavaObject, BXObject)

    BXJavaObject() = default;
    BXJavaObject(jobject ref, bool weak) : _ref(ref), _weak(weak) {}
    ~BXJavaObject() override {
        if (!_ref) return;
        JNIEnv* env = internal::BXJavaThreadEnvironment();
        if (_weak) env->DeleteWeakGlobalRef(_ref);
        else env->DeleteGlobalRef(_ref);
    }
    // The Java object (a weak or global reference).
    jobject object() const noexcept { return _ref; }

    bool isEqual(const BXObject* other) const override {
        auto proxy = BXCast<const BXJavaObject>(other);
        return proxy && internal::BXJavaThreadEnvironment()->IsSameObject(proxy->_ref, _ref);
    }
    size_t hash() const override;
    Ref<BXString> description() const override;

private:
    jobject _ref = nullptr;
    bool _weak = false;
};

BX_DEFINE_CLASS(BXJavaObject, BXObject)

jint identityHash(JNIEnv* env, jobject object) {
    static const jclass system = static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/System")));
    static const jmethodID identityHashCode = env->GetStaticMethodID(system, "identityHashCode", "(Ljava/lang/Object;)I");
    return internal::BXJavaChecked(env, env->CallStaticIntMethod(system, identityHashCode, object));
}

size_t BXJavaObject::hash() const {
    JNIEnv* env = internal::BXJavaThreadEnvironment();
    internal::BXLocalRef object(env, env->NewLocalRef(_ref));
    return static_cast<size_t>(object.get() ? identityHash(env, object.get()) : 0);
}

// The long-lived proxies by the identity hash of their Java objects. Each entry owns its proxy's
// one reference, given up by the Java object's cleaner.
struct Proxies {
    std::mutex lock;
    std::unordered_multimap<jint, BXJavaObject*> byHash;
};
Proxies& proxies() {
    static Proxies* table = new Proxies;
    return *table;
}

Ref<BXString> BXJavaObject::description() const {
    JNIEnv* env = internal::BXJavaThreadEnvironment();
    internal::BXLocalRef object(env, env->NewLocalRef(_ref));
    if (!object.get()) return BXStr("<collected Java object>");
    internal::BXLocalRef text(env, env->CallObjectMethod(object.get(), internal::java.toString));
    if (env->ExceptionCheck()) env->ExceptionClear();
    return BXStr(internal::BXJavaUTF8(env, static_cast<jstring>(text.get())));
}

struct BoundMethod {
    BXSelector selector;
    std::string arguments;
};

// Java method names -> operations: per bound host class, and the libraries' mapping tables.
struct MethodNames {
    std::shared_mutex lock;
    std::unordered_map<const BXClass*, std::unordered_map<std::string, BoundMethod>> bound;
    std::unordered_map<std::string, BXSelector> mapped;
    std::mutex defining;  // one class made at a time
};
MethodNames& methodNames() {
    static MethodNames* names = new MethodNames;
    return *names;
}

bool isMadeClass(const BXClass* cls) noexcept { return cls->name().find('.') != std::string::npos; }

BXSelector operationForJavaMethod(const BXClass* host, const std::string& name, size_t argumentCount) {
    MethodNames& names = methodNames();
    std::shared_lock guard(names.lock);
    for (const BXClass* c = host; c; c = c->superclass()) {
        auto table = names.bound.find(c);
        if (table == names.bound.end()) continue;
        auto it = table->second.find(name);
        if (it != table->second.end() && it->second.arguments.size() == argumentCount) return it->second.selector;
    }
    auto mapped = names.mapped.find(name);
    if (mapped != names.mapped.end() && mapped->second.argumentCount() == argumentCount) return mapped->second;
    if (argumentCount == 0) return BXSelectorFromString(name);
    if (argumentCount == 1) return BXSelectorFromString(name + ":");
    return {};
}

// The JVM types of a method descriptor: the parameters, then the result.
std::vector<std::string> descriptorTypes(const std::string& descriptor) {
    std::vector<std::string> types;
    for (size_t i = 1; i < descriptor.size();) {
        if (descriptor[i] == ')') { ++i; continue; }
        size_t start = i;
        while (descriptor[i] == '[') ++i;
        if (descriptor[i] == 'L') i = descriptor.find(';', i);
        ++i;
        types.push_back(descriptor.substr(start, i - start));
    }
    return types;
}

jvalue argumentToJava(const std::string& type, BXObject* argument) {
    jvalue value{};
    auto number = BXCast<BXNumber>(argument);
    switch (type[0]) {
    case 'Z': value.z = number && number->boolValue() ? JNI_TRUE : JNI_FALSE; break;
    case 'B': value.b = number ? static_cast<jbyte>(number->longLongValue()) : 0; break;
    case 'C': value.c = number ? static_cast<jchar>(number->longLongValue()) : 0; break;
    case 'S': value.s = number ? static_cast<jshort>(number->longLongValue()) : 0; break;
    case 'I': value.i = number ? static_cast<jint>(number->longLongValue()) : 0; break;
    case 'J': value.j = number ? static_cast<jlong>(number->longLongValue()) : 0; break;
    case 'F': value.f = number ? static_cast<jfloat>(number->doubleValue()) : 0; break;
    case 'D': value.d = number ? number->doubleValue() : 0; break;
    default:
        if (type == "Ltarn/util/Selector;") {
            auto name = BXCast<BXString>(argument);
            value.l = name ? internal::BXConvertSelToJava(BXSelectorFromString(name)) : nullptr;
        } else {
            value.l = BXIdToJavaHandle(argument);
        }
    }
    return value;
}

// Calls a Java method for an operation sent by name.
struct JavaMethodInvoker {
    jmethodID method;
    std::vector<std::string> parameters;
    std::string result;

    Ref<BXObject> operator()(BXObject* self, BXArguments arguments) const {
        JNIEnv* env = internal::BXJavaThreadEnvironment();
        if (arguments.size() != parameters.size())
            BXException::raise(BXInvalidArgumentException, "%u arguments given, %u expected", arguments.size(),
                               parameters.size());
        if (env->PushLocalFrame(static_cast<jint>(parameters.size() + 8)) != 0) internal::BXRaisePendingJavaException(env);
        BXScopeExit popFrame([env] { env->PopLocalFrame(nullptr); });
        jobject target = BXIdToJavaHandle(self);
        if (!target) BXException::raise(BXInvalidArgumentException, "the Java object of %@ was collected", self);
        std::vector<jvalue> values;
        values.reserve(parameters.size());
        for (size_t i = 0; i < parameters.size(); ++i) values.push_back(argumentToJava(parameters[i], arguments[i]));
        Ref<BXObject> answer;
        switch (result[0]) {
        case 'V': env->CallVoidMethodA(target, method, values.data()); break;
        case 'Z': answer = BXNumber::numberWithBool(env->CallBooleanMethodA(target, method, values.data())); break;
        case 'B': case 'C': case 'S': case 'I':
            answer = BXNumber::numberWithInt(env->CallIntMethodA(target, method, values.data())); break;
        case 'J': answer = BXNumber::numberWithLongLong(env->CallLongMethodA(target, method, values.data())); break;
        case 'F': case 'D': answer = BXNumber::numberWithDouble(env->CallDoubleMethodA(target, method, values.data())); break;
        default: {
            jobject object = env->CallObjectMethodA(target, method, values.data());
            if (!env->ExceptionCheck()) {
                answer = result == "Ltarn/util/Selector;" ? BXStringFromSelector(internal::BXConvertSelFromJava(object))
                                                         : BXJavaHandleToId(object);
            }
        }
        }
        internal::BXRaisePendingJavaException(env);
        return answer;
    }
};

BXClass* makeClass(JNIEnv* env, jclass cls, const std::string& name, BXClass* superclass, jclass stop) {
    BXClass* made = BXClass::defineBelow(name, superclass);
    internal::BXLocalRef methods(env, internal::BXJavaChecked(env, env->CallStaticObjectMethod(internal::java.trestle, internal::java.methodsBelow, cls, stop)));
    internal::BXRaisePendingJavaException(env);
    auto list = static_cast<jobjectArray>(methods.get());
    jsize count = env->GetArrayLength(list);
    for (jsize i = 0; i + 1 < count; i += 2) {
        internal::BXLocalRef javaName(env, env->GetObjectArrayElement(list, i));
        internal::BXLocalRef javaDescriptor(env, env->GetObjectArrayElement(list, i + 1));
        std::string methodName = internal::BXJavaUTF8(env, static_cast<jstring>(javaName.get()));
        std::string descriptor = internal::BXJavaUTF8(env, static_cast<jstring>(javaDescriptor.get()));
        std::vector<std::string> types = descriptorTypes(descriptor);
        std::string result = types.back();
        types.pop_back();
        BXSelector selector = operationForJavaMethod(superclass, methodName, types.size());
        if (!selector) continue;
        jmethodID method = env->GetMethodID(cls, methodName.c_str(), descriptor.c_str());
        if (!method) internal::BXRaisePendingJavaException(env);
        made->addMethod(selector, JavaMethodInvoker{method, std::move(types), std::move(result)});
    }
    return made;
}

}  // namespace

void BXRegisterJavaMethods(BXClass* hostClass, size_t count, const BXJavaBoundMethod* table) {
    MethodNames& names = methodNames();
    std::unique_lock guard(names.lock);
    auto& methods = names.bound[hostClass];
    for (size_t i = 0; i < count; ++i)
        methods[table[i].javaName] = {BXSelectorFromString(table[i].operation), table[i].arguments};
}

void BXSetJavaMethodForHostSelector(const char* javaMethodName, const char* operation) {
    MethodNames& names = methodNames();
    std::unique_lock guard(names.lock);
    names.mapped[javaMethodName] = BXSelectorFromString(operation);
}

BXClass* BXNativeDispatchClass(BXClass* cls) noexcept {
    while (cls && isMadeClass(cls)) cls = cls->superclass();
    return cls;
}

namespace internal {

BXClass* BXDefineHostClass(JNIEnv* env, jclass cls) {
    std::string name = BXJavaClassName(env, cls);
    if (BXClass* known = BXHostClassForJavaClassName(name)) return known;
    MethodNames& names = methodNames();
    std::lock_guard guard(names.defining);
    if (BXClass* known = BXHostClassForJavaClassName(name)) return known;
    // The nearest bound class above, or the proxy class for Java objects that are no peers.
    BXClass* superclass = BXJavaObject::staticClass();
    jclass stop = nullptr;
    for (jclass c = env->GetSuperclass(cls); c;) {
        if (BXClass* bound = BXHostClassForJavaClassName(BXJavaClassName(env, c))) {
            superclass = bound;
            stop = c;
            break;
        }
        jclass next = env->GetSuperclass(c);
        env->DeleteLocalRef(c);
        c = next;
    }
    BXLocalRef heldStop(env, stop);
    BXClass* made = makeClass(env, cls, name, superclass, stop);
    BXRegisterMadeHostClass(env, cls, name, made);
    // Its objects' Java fields must outlive the Java object while native code keeps the object.
    if (superclass != BXJavaObject::staticClass()) ReplaceRetainReleaseMethods(made);
    return made;
}

namespace {
BXClass* hostClassOf(JNIEnv* env, jobject object) {
    BXLocalRef cls(env, env->GetObjectClass(object));
    auto host = reinterpret_cast<BXClass*>(static_cast<intptr_t>(
        BXJavaChecked(env, env->CallStaticLongMethod(java.nativeObject, java.hostClassOf, cls.get()))));
    BXRaisePendingJavaException(env);
    return host;
}
}  // namespace

Ref<BXObject> BXJavaObjectProxy(JNIEnv* env, jobject object) {
    BXClass* host = hostClassOf(env, object);
    if (env->IsInstanceOf(object, java.throwable)) {
        Ref<BXJavaObject> proxy = make<BXJavaObject>(env->NewGlobalRef(object), false);
        BXReplaceClass(proxy, host);
        return proxy;
    }
    jint hash = identityHash(env, object);
    Proxies& table = proxies();
    {
        std::lock_guard guard(table.lock);
        auto [first, last] = table.byHash.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (env->IsSameObject(it->second->object(), object)) return Ref<BXObject>(it->second);
    }
    Ref<BXJavaObject> proxy = make<BXJavaObject>(env->NewWeakGlobalRef(object), true);
    BXReplaceClass(proxy, host);
    {
        std::lock_guard guard(table.lock);
        proxy->retain();  // the entry's reference
        table.byHash.emplace(hash, proxy.get());
    }
    env->CallStaticVoidMethod(java.trestle, java.trackProxy, object, static_cast<jlong>(reinterpret_cast<intptr_t>(proxy.get())), hash);
    BXRaisePendingJavaException(env);
    return proxy;
}

void BXJavaReleaseProxy(jlong address, jint hash) {
    auto proxy = reinterpret_cast<BXJavaObject*>(static_cast<intptr_t>(address));
    Proxies& table = proxies();
    {
        std::lock_guard guard(table.lock);
        auto [first, last] = table.byHash.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (it->second == proxy) {
                table.byHash.erase(it);
                break;
            }
        }
    }
    Ref<BXJavaObject> released = Ref<BXJavaObject>::adopt(proxy);
}

jobject BXJavaObjectOfProxy(const BXObject* object) {
    auto proxy = BXCast<const BXJavaObject>(object);
    return proxy ? proxy->object() : nullptr;
}

Ref<BXObject> BXAllocateHostObjectForJavaHandle(jobject handle) {
    JNIEnv* env = BXJavaThreadEnvironment();
    BXClass* host = hostClassOf(env, handle);
    BXClass* native = BXNativeDispatchClass(host);
    Ref<BXObject> object = native->alloc();
    if (native != host) BXReplaceClass(object, host);
    return object;
}

}  // namespace internal
