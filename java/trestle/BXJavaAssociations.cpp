// BXJavaAssociations.cpp - Java objects and their native peers, and the registered classes.
#include "trestle/Trestle.h"
#include "trestle/internal/BXJavaRuntime.h"

#include "plinth/BXString.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace internal {
namespace {

// Native object -> weak global reference to its Java peer. Each entry owns one reference to its
// native object. An entry whose Java object was collected stays until the cleaner releases it, or
// until a new Java peer replaces it (the old peer's release then leaves the new entry alone).
//
// A Java peer with state of its own (an object of a Java subclass of a bound class) must live as
// long as native code owns its native object, or the next crossing would make a new, empty one.
// For the classes whose counts the bridge took over (ReplaceRetainReleaseMethods), the entry also
// holds a global reference to the peer while the native count is above 1, the association's own:
// the object's count is observed, and each change between 1 and 2 switches the reference.
struct Peer {
    jweak weak;
    jobject strong = nullptr;  // a global reference while native code owns the object too
};
struct Associations {
    std::mutex lock;
    std::unordered_map<const BXObject*, Peer> peers;
    std::unordered_set<const BXClass*> observedClasses;
};
Associations& associations() {
    static Associations* table = new Associations;  // lives until the process ends
    return *table;
}

bool hasObservedClass(const Associations& table, const BXObject* object) {
    for (const BXClass* c = object->classObject(); c; c = c->superclass())
        if (table.observedClasses.count(c)) return true;
    return false;
}

// Holds the peer strongly exactly while another owner than the association counts the object;
// under the table's lock. A peer already collected gets no strong reference.
void holdAsCounted(JNIEnv* env, const BXObject* object, Peer& peer) {
    bool shared = object->retainCount() > 1;
    if (shared && !peer.strong) {
        peer.strong = env->NewGlobalRef(peer.weak);
    } else if (!shared && peer.strong) {
        env->DeleteGlobalRef(peer.strong);
        peer.strong = nullptr;
    }
}

// The count observer: runs on whatever thread changed the count, attached to the JVM if need be.
// Calls from several threads may arrive in any order; each sets the reference from the count it
// reads under the lock, so the last one leaves it right. An entry found under the lock keeps its
// object alive (its reference is given up only after the entry is removed).
void peerCountChanged(const BXObject* object) noexcept {
    JNIEnv* env;
    try {
        env = BXJavaThreadEnvironment();
    } catch (...) {
        return;  // no JVM to hold the peer in: nothing to switch
    }
    // A Java exception may be pending on this thread (a release while a stub unwinds); JNI calls
    // other than deleting references are not allowed then.
    jthrowable pending = env->ExceptionOccurred();
    if (pending) env->ExceptionClear();
    {
        Associations& table = associations();
        std::lock_guard guard(table.lock);
        auto it = table.peers.find(object);
        if (it != table.peers.end()) holdAsCounted(env, object, it->second);
    }
    if (pending) {
        env->Throw(pending);
        env->DeleteLocalRef(pending);
    }
}

// Registered classes: host class -> Java class, Java class name -> host class, and the classes
// whose natives are missing.
struct Classes {
    std::shared_mutex lock;
    std::unordered_map<const BXClass*, jclass> javaForHost;
    std::unordered_map<std::string, BXClass*> hostForJava;
    std::unordered_map<std::string, std::string> missing;
};
Classes& classes() {
    static Classes* table = new Classes;
    return *table;
}

// Ends the association of `object` whose weak reference is `weak` and answers the reference it
// owned; the entry goes only if it is still this association's.
Ref<BXObject> endAssociation(JNIEnv* env, BXObject* object, jweak weak) {
    jobject strong = nullptr;
    {
        Associations& table = associations();
        std::lock_guard guard(table.lock);
        auto it = table.peers.find(object);
        if (it != table.peers.end() && it->second.weak == weak) {
            strong = it->second.strong;
            table.peers.erase(it);
            // No peer to switch any more; a later peer observes the count again.
            internal::BXObserveCount(object, false);
        }
    }
    if (strong) env->DeleteGlobalRef(strong);
    env->DeleteWeakGlobalRef(weak);
    return Ref<BXObject>::adopt(object);
}

}  // namespace

jobject BXExistingJavaPeer(JNIEnv* env, const BXObject* object) {
    Associations& table = associations();
    std::lock_guard guard(table.lock);
    auto it = table.peers.find(object);
    return it == table.peers.end() ? nullptr : env->NewLocalRef(it->second.weak);
}

}  // namespace internal

jclass BXHostClassToJavaClass(const BXClass* cls) {
    internal::Classes& table = internal::classes();
    std::shared_lock guard(table.lock);
    for (const BXClass* c = cls; c; c = c->superclass()) {
        auto it = table.javaForHost.find(c);
        if (it != table.javaForHost.end()) return it->second;
    }
    return nullptr;
}

namespace internal {

BXClass* BXHostClassForJavaClassName(const std::string& name) {
    Classes& table = classes();
    std::shared_lock guard(table.lock);
    auto it = table.hostForJava.find(name);
    return it == table.hostForJava.end() ? nullptr : it->second;
}

void BXRegisterMadeHostClass(JNIEnv* env, jclass cls, const std::string& name, BXClass* made) {
    auto global = static_cast<jclass>(env->NewGlobalRef(cls));
    Classes& table = classes();
    std::unique_lock guard(table.lock);
    table.javaForHost[made] = global;
    table.hostForJava[name] = made;
}

// A new Java object for a native object that has none: what a custom conversion makes, else one
// of the Java class registered for the object's class, associated with it.
jobject BXMakeJavaPeer(BXObject* object) {
    if (jobject converted = BXConvertWithClassMapping(object)) return converted;
    jclass cls = BXHostClassToJavaClass(object->classObject());
    return BXCreateExplicitJavaWrapper(object, cls ? cls : java.nativeObject);
}

BXObject* BXJavaPeerOfHandle(JNIEnv* env, jobject handle) noexcept {
    return reinterpret_cast<BXObject*>(static_cast<intptr_t>(env->GetLongField(handle, java.peer)));
}

void BXAssociateJavaObjectNoRetain(jobject handle, Ref<BXObject> object) {
    JNIEnv* env = BXJavaThreadEnvironment();
    jweak weak = env->NewWeakGlobalRef(handle);
    BXObject* native = object.leak();
    jobject replacedStrong = nullptr;
    {
        Associations& table = associations();
        std::lock_guard guard(table.lock);
        // A native object that already has a peer gets this one from now on; the earlier peer
        // keeps its own reference until it is collected.
        Peer& peer = table.peers[native];
        replacedStrong = std::exchange(peer.strong, nullptr);
        peer.weak = weak;
        if (hasObservedClass(table, native)) {
            BXObserveCount(native, true);
            holdAsCounted(env, native, peer);
        }
    }
    if (replacedStrong) env->DeleteGlobalRef(replacedStrong);
    env->CallStaticVoidMethod(java.nativeObject, java.associate, handle,
                              static_cast<jlong>(reinterpret_cast<intptr_t>(native)),
                              static_cast<jlong>(reinterpret_cast<intptr_t>(weak)));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        Ref<BXObject> unowned = endAssociation(env, native, weak);
        BXException::raise(BXInternalInconsistencyException, "a Java object could not be associated with %@", native);
    }
}

Ref<BXObject> BXDisassociateJavaObjectNoRelease(jobject handle, BXObject* object) {
    JNIEnv* env = BXJavaThreadEnvironment();
    jlong weak = BXJavaChecked(env, env->CallStaticLongMethod(java.nativeObject, java.dissociate, handle));
    if (!weak) return nullptr;
    return endAssociation(env, object, reinterpret_cast<jweak>(static_cast<intptr_t>(weak)));
}

}  // namespace internal

void BXSetJavaClassForHostClass(const char* javaClassName, BXClass* hostClass) {
    JNIEnv* env = internal::BXJavaThreadEnvironment();
    jclass local = env->FindClass(javaClassName);
    if (!local) internal::BXRaisePendingJavaException(env);
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    std::string dotted(javaClassName);
    for (char& c : dotted)
        if (c == '/') c = '.';
    internal::Classes& table = internal::classes();
    std::unique_lock guard(table.lock);
    table.javaForHost[hostClass] = global;
    table.hostForJava[dotted] = hostClass;
}

bool ReplaceRetainReleaseMethods(BXClass* hostClass) {
    if (!hostClass) BXException::raise(BXInvalidArgumentException, "no native class given whose counts the bridge would take over");
    // Only the classes made for Java subclasses of bound classes have Java objects with state of
    // their own; a bound class's Java object is made again, the same, whenever it is needed.
    BXClass* native = BXNativeDispatchClass(hostClass);
    if (native == hostClass) return false;
    {
        internal::Classes& classes = internal::classes();
        std::shared_lock guard(classes.lock);
        if (!classes.javaForHost.count(native)) return false;  // a proxy's class, below no bound class
    }
    internal::BXSetCountObserver(internal::peerCountChanged);
    internal::Associations& table = internal::associations();
    std::lock_guard guard(table.lock);
    table.observedClasses.insert(hostClass);
    return true;
}

void BXNoteMissingHostClass(const char* javaClassName, const char* hostClassName) {
    internal::Classes& table = internal::classes();
    std::unique_lock guard(table.lock);
    table.missing[javaClassName] = hostClassName;
}

size_t BXJavaAssociationCount(const char* className) {
    internal::Associations& table = internal::associations();
    std::lock_guard guard(table.lock);
    if (!className) return table.peers.size();
    size_t count = 0;
    for (auto& [object, peer] : table.peers) count += object->className() == className;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Native methods of tarn.util.NativeObject and tarn.util.Trestle.

namespace internal {

void BXJavaReleasePeer(JNIEnv* env, jlong peer, jlong weak) {
    // The cleaner's thread may be any thread: bracket the release like a stub, so what the
    // release defers is released here too.
    BXJavaStubToken token = BXJavaStubEnter();
    // The association's reference is given up outside the table's lock: a destructor may end
    // other associations.
    Ref<BXObject> owned = endAssociation(env, reinterpret_cast<BXObject*>(static_cast<intptr_t>(peer)),
                                         reinterpret_cast<jweak>(static_cast<intptr_t>(weak)));
    BXJavaStubExit(token);
}

void BXJavaRequireHostClass(JNIEnv* env, jstring jvmName) {
    std::string name = BXJavaUTF8(env, jvmName);
    Classes& table = classes();
    std::shared_lock guard(table.lock);
    auto it = table.missing.find(name);
    if (it == table.missing.end()) return;
    std::string dotted = name;
    for (char& c : dotted)
        if (c == '/') c = '.';
    std::string message = "Java class " + dotted + " stands for native class \"" + it->second +
                          "\", which this process does not have";
    jclass error = env->FindClass("java/lang/UnsatisfiedLinkError");
    if (error) env->ThrowNew(error, message.c_str());
}

}  // namespace internal
