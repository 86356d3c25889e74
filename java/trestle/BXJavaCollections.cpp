// BXJavaCollections.cpp - the native methods of the bridge's own Java classes: NativeObject,
// Trestle, the collection classes and NativeException. They are registered when the bridge loads.
#include "trestle/Trestle.h"
#include "trestle/internal/BXJavaRuntime.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

#include <exception>

namespace internal {
namespace {

// Runs `body` like a stub: inside the bracket, with a native exception turned into a Java one.
template <class R, class F>
R guarded(JNIEnv* env, F body) {
    // The token ties this enter to the exit at the end. Both handlers fall through to that exit,
    // so the bracket closes whether the body returned or threw one of the caught types. A new
    // early return in here would have to close it too.
    BXJavaStubToken token = BXJavaStubEnter();
    // Value-initialised, so a body that threw answers 0, false or null. Java never sees that
    // value, because the pending exception is thrown as soon as the native method returns.
    R result{};
    try {
        result = body();
    } catch (const BXException& e) {
        // The body's locals are already destroyed at this point, so a BXJavaExclusiveUse taken in
        // it has been given up before the Java exception is made.
        BXJavaExecEnv ee{env};
        BXRaiseExceptionInJava(&ee, e);
    } catch (const std::exception& e) {
        BXJavaExecEnv ee{env};
        SignalError(&ee, "java/lang/RuntimeException", e.what());
    }
    BXJavaStubExit(token);
    return result;
}

// The receiver's native object, or none with a NullPointerException pending.
template <class T>
T* receiver(JNIEnv* env, jobject self) {
    // The cast gives null for a missing peer and also for a peer of another class: asking for a
    // BXMutableArray when the peer is an immutable array ends in the same NullPointerException.
    // SignalError only leaves the exception pending and does not leave the C++ function, so
    // callers must test the result before using it.
    auto object = BXCast<T>(BXJavaPeerOfHandle(env, self));
    if (!object) {
        BXJavaExecEnv ee{env};
        SignalError(&ee, "java/lang/NullPointerException", "the receiver has no native object");
    }
    return object;
}

jobject toJava(BXObject* object) { return BXIdToJavaHandle(object); }

// A mutable collection belongs to one thread at a time: each call holds it.
const BXObject* ifMutable(const BXObject* collection) {
    // The condition is the whole "or" of the two casts. An immutable collection, or no collection,
    // gives null, and BXJavaExclusiveUse holds nothing for null, so several threads can read one
    // immutable collection at the same time.
    return BXCast<const BXMutableArray>(collection) || BXCast<const BXMutableDictionary>(collection) ? collection : nullptr;
}

// NativeObject

jstring description(JNIEnv* env, jclass, jlong peer) {
    return guarded<jstring>(env, [&] {
        // The peer comes as an address in a jlong, with no lookup through a Java object, so the
        // caller must pass the address of a live native object.
        auto object = reinterpret_cast<BXObject*>(static_cast<intptr_t>(peer));
        return BXStringToJavaString(object->description());
    });
}

jlong defineHostClass(JNIEnv* env, jclass, jclass type) {
    // The class address travels to Java as a jlong. BXDefineHostClass answers a class it already
    // knows before it makes one; if it raises, Java gets the exception.
    return guarded<jlong>(env, [&] { return static_cast<jlong>(reinterpret_cast<intptr_t>(BXDefineHostClass(env, type))); });
}

void releasePeer(JNIEnv* env, jclass, jlong peer, jlong weak) { BXJavaReleasePeer(env, peer, weak); }

// Trestle

void requireHostClass(JNIEnv* env, jclass, jstring name) { BXJavaRequireHostClass(env, name); }

void releaseProxy(JNIEnv* env, jclass, jlong proxy, jint hash) {
    // guarded declares a variable of its result type, so that type cannot be void. Bodies with
    // nothing to answer return a dummy true, here and in the methods below.
    guarded<bool>(env, [&] {
        // Both values are the ones BXJavaObjectProxy handed to trackProxy. The hash is the key the
        // proxy was filed under, so any other value would miss its table entry.
        BXJavaReleaseProxy(proxy, hash);
        return true;
    });
}

jboolean reaches(JNIEnv* env, jclass, jstring className, jstring operation, jboolean classOperation) {
    return guarded<jboolean>(env, [&] {
        BXClass* cls = BXClassFromString(BXJavaUTF8(env, className));
        // A null operation asks only whether the class exists. An unknown class answers false
        // before the operation string is read.
        if (!cls || !operation) return cls ? JNI_TRUE : JNI_FALSE;
        BXSelector selector = BXSelectorFromString(BXJavaUTF8(env, operation));
        bool found = classOperation ? cls->classMethodForSelector(selector) : cls->methodForSelector(selector);
        return found ? JNI_TRUE : JNI_FALSE;
    });
}

jlong associationCount(JNIEnv*, jclass) { return static_cast<jlong>(BXJavaAssociationCount()); }

jlong associationCountOfClass(JNIEnv* env, jclass, jstring className) {
    // The temporary string lives until the full expression ends, so the character pointer is valid
    // for this call and no longer.
    return static_cast<jlong>(BXJavaAssociationCount(BXJavaUTF8(env, className).c_str()));
}

// ImmutableVector, MutableVector

void initWithObjects(JNIEnv* env, jobject self, jobjectArray elements, jboolean mutableArray) {
    guarded<bool>(env, [&] {
        // The array is built before the association is made. If converting the elements raises,
        // nothing is associated with self by this call.
        BXAssociateJavaObjectNoRetain(self, BXJavaArrayToBXArray(env, elements, mutableArray));
        return true;
    });
}

jint vectorSize(JNIEnv* env, jobject self) {
    return guarded<jint>(env, [&] {
        auto array = receiver<BXArray>(env, self);
        // The hold comes after the receiver is known and lasts until the lambda returns, so it
        // covers the whole read. It does not wait: if another thread holds the array, the
        // constructor raises, and guarded passes that on to Java. The same thread may enter again,
        // with the depth going from 1 to 2 and back.
        BXJavaExclusiveUse use(ifMutable(array));
        return array ? static_cast<jint>(array->count()) : 0;
    });
}

jobject vectorGet(JNIEnv* env, jobject self, jint index) {
    return guarded<jobject>(env, [&]() -> jobject {
        auto array = receiver<BXArray>(env, self);
        BXJavaExclusiveUse use(ifMutable(array));
        // No range check is made here. A negative index wraps in the cast, -1 becoming the largest
        // size_t, so it is left to objectAtIndex as an index far past the end.
        return array ? toJava(array->objectAtIndex(static_cast<size_t>(index))) : nullptr;
    });
}

jboolean vectorContains(JNIEnv* env, jobject self, jobject element) {
    return guarded<jboolean>(env, [&] {
        auto array = receiver<BXArray>(env, self);
        BXJavaExclusiveUse use(ifMutable(array));
        // With no array the test stops early and the element is not converted.
        return array && array->containsObject(BXJavaHandleToId(element)) ? JNI_TRUE : JNI_FALSE;
    });
}

jint vectorIndexOf(JNIEnv* env, jobject self, jobject element) {
    return guarded<jint>(env, [&] {
        auto array = receiver<BXArray>(env, self);
        BXJavaExclusiveUse use(ifMutable(array));
        if (!array) return -1;
        size_t index = array->indexOfObject(BXJavaHandleToId(element));
        // NotFound is compared as a size_t before narrowing, so the -1 that Java expects does not
        // depend on how the sentinel would convert to a jint.
        return index == BXArray::NotFound ? -1 : static_cast<jint>(index);
    });
}

jboolean objectEquals(JNIEnv* env, jobject self, jobject other) {
    return guarded<jboolean>(env, [&] {
        // Vectors and hashtables share this method and objectHash, so the receiver is asked for as
        // a plain BXObject and ifMutable decides whether it has to be held.
        BXObject* object = receiver<BXObject>(env, self);
        BXJavaExclusiveUse use(ifMutable(object));
        return object && BXEqualObjects(object, BXJavaHandleToId(other)) ? JNI_TRUE : JNI_FALSE;
    });
}

jint objectHash(JNIEnv* env, jobject self) {
    return guarded<jint>(env, [&] {
        BXObject* object = receiver<BXObject>(env, self);
        BXJavaExclusiveUse use(ifMutable(object));
        // Where size_t has 64 bits the cast keeps the low 32: 0x100000002 becomes 2. Equal native
        // hashes stay equal, which is what hashCode needs to agree with equals.
        return object ? static_cast<jint>(object->hash()) : 0;
    });
}

void vectorAdd(JNIEnv* env, jobject self, jobject element) {
    guarded<bool>(env, [&] {
        auto array = receiver<BXMutableArray>(env, self);
        // The receiver is already known to be mutable, so it is held directly, without ifMutable.
        // A null array holds nothing.
        BXJavaExclusiveUse use(array);
        if (array) array->addObject(BXJavaHandleToId(element));
        return true;
    });
}

void vectorSet(JNIEnv* env, jobject self, jobject element, jint index) {
    guarded<bool>(env, [&] {
        auto array = receiver<BXMutableArray>(env, self);
        BXJavaExclusiveUse use(array);
        // Java passes the element first and the index second; the native call takes them the other
        // way round.
        if (array) array->replaceObjectAtIndex(static_cast<size_t>(index), BXJavaHandleToId(element));
        return true;
    });
}

void vectorRemove(JNIEnv* env, jobject self, jint index) {
    guarded<bool>(env, [&] {
        auto array = receiver<BXMutableArray>(env, self);
        BXJavaExclusiveUse use(array);
        if (array) array->removeObjectAtIndex(static_cast<size_t>(index));
        return true;
    });
}

void vectorRemoveAll(JNIEnv* env, jobject self) {
    guarded<bool>(env, [&] {
        auto array = receiver<BXMutableArray>(env, self);
        BXJavaExclusiveUse use(array);
        if (array) array->removeAllObjects();
        return true;
    });
}

// ImmutableHashtable, MutableHashtable

void initWithEntries(JNIEnv* env, jobject self, jobjectArray entries, jboolean mutableDictionary) {
    guarded<bool>(env, [&] {
        BXAssociateJavaObjectNoRetain(self, BXJavaEntriesToBXDictionary(env, entries, mutableDictionary));
        return true;
    });
}

jint tableSize(JNIEnv* env, jobject self) {
    return guarded<jint>(env, [&] {
        auto dictionary = receiver<BXDictionary>(env, self);
        BXJavaExclusiveUse use(ifMutable(dictionary));
        return dictionary ? static_cast<jint>(dictionary->count()) : 0;
    });
}

jobject tableGet(JNIEnv* env, jobject self, jobject key) {
    return guarded<jobject>(env, [&]() -> jobject {
        auto dictionary = receiver<BXDictionary>(env, self);
        BXJavaExclusiveUse use(ifMutable(dictionary));
        // The Ref keeps the converted key alive during the lookup, which takes a bare pointer. A
        // key that converts to no native object answers null here, whereas tablePut raises for it.
        Ref<BXObject> nativeKey = BXJavaHandleToId(key);
        return dictionary && nativeKey ? toJava(dictionary->objectForKey(nativeKey.get())) : nullptr;
    });
}

jboolean tableContainsKey(JNIEnv* env, jobject self, jobject key) {
    return guarded<jboolean>(env, [&] {
        auto dictionary = receiver<BXDictionary>(env, self);
        BXJavaExclusiveUse use(ifMutable(dictionary));
        Ref<BXObject> nativeKey = BXJavaHandleToId(key);
        // Presence is read from the value, so a stored null would look like a missing key.
        // tablePut refuses null values, which keeps the two apart.
        return dictionary && nativeKey && dictionary->objectForKey(nativeKey.get()) ? JNI_TRUE : JNI_FALSE;
    });
}

jobject tableKeys(JNIEnv* env, jobject self) {
    return guarded<jobject>(env, [&]() -> jobject {
        auto dictionary = receiver<BXDictionary>(env, self);
        BXJavaExclusiveUse use(ifMutable(dictionary));
        // The registered signature promises a tarn.util.ImmutableVector, so the array of keys must
        // convert to that class; BXRegisterBridgeNatives pairs it with BXArray.
        return dictionary ? toJava(dictionary->allKeys()) : nullptr;
    });
}

void tablePut(JNIEnv* env, jobject self, jobject key, jobject value) {
    guarded<bool>(env, [&] {
        auto dictionary = receiver<BXMutableDictionary>(env, self);
        BXJavaExclusiveUse use(ifMutable(dictionary));
        Ref<BXObject> nativeKey = BXJavaHandleToId(key);
        Ref<BXObject> nativeValue = BXJavaHandleToId(value);
        // This test precedes the null checks, so a missing receiver keeps its own
        // NullPointerException and no second exception is raised over it.
        if (!dictionary) return true;
        // The key is named first: if both are null the message says "key", and it says "value"
        // only when the key is present.
        if (!nativeKey || !nativeValue)
            BXException::raise(BXInvalidArgumentException, "a dictionary takes no null %s", nativeKey ? "value" : "key");
        // The native call takes the value before the key, the reverse of Java's put.
        dictionary->setObject(nativeValue, nativeKey);
        return true;
    });
}

void tableRemove(JNIEnv* env, jobject self, jobject key) {
    guarded<bool>(env, [&] {
        auto dictionary = receiver<BXMutableDictionary>(env, self);
        BXJavaExclusiveUse use(ifMutable(dictionary));
        Ref<BXObject> nativeKey = BXJavaHandleToId(key);
        // A null key removes nothing and raises nothing.
        if (dictionary && nativeKey) dictionary->removeObjectForKey(nativeKey.get());
        return true;
    });
}

// NativeException

jlong exceptionCreate(JNIEnv* env, jclass, jstring name, jstring reason) {
    return guarded<jlong>(env, [&] {
        Ref<BXException> exception = BXException::exceptionWithName(JavaStringToBXString(name), JavaStringToBXString(reason));
        // leak gives the exception's one reference to the Java side as an address.
        // exceptionRelease must take it back exactly once. BXExceptionToJavaException retains for
        // the same purpose, so peers from either route are released alike.
        return static_cast<jlong>(reinterpret_cast<intptr_t>(exception.leak()));
    });
}

jobject exceptionUserInfo(JNIEnv* env, jclass, jlong peer) {
    return guarded<jobject>(env, [&] {
        return toJava(reinterpret_cast<BXException*>(static_cast<intptr_t>(peer))->userInfo());
    });
}

void exceptionRelease(JNIEnv*, jclass, jlong peer) {
    // adopt takes over the reference Java held without adding one, and the end of the scope drops
    // it.
    Ref<BXException> released = Ref<BXException>::adopt(reinterpret_cast<BXException*>(static_cast<intptr_t>(peer)));
}

template <class F>
JNINativeMethod native(const char* name, const char* signature, F* function) {
    // The cast to void* erases the function's type, so the compiler cannot compare it with the
    // signature string. Each pair must be matched by hand: "(Ljava/lang/Object;I)V" needs a
    // jobject and a jint after the environment and receiver, and a void result.
    return {const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(function)};
}

void registerNatives(JNIEnv* env, jclass cls, std::initializer_list<JNINativeMethod> methods) {
    // The Java class must declare a native method with exactly this name and descriptor, or JNI
    // reports a NoSuchMethodError.
    env->RegisterNatives(cls, methods.begin(), static_cast<jint>(methods.size()));
}

}  // namespace

void BXRegisterBridgeNatives(JNIEnv* env) {
    // The class references in java must be filled in before this function runs.
    registerNatives(env, java.nativeObject, {
        native("description", "(J)Ljava/lang/String;", description),
        native("defineHostClass", "(Ljava/lang/Class;)J", defineHostClass),
        native("release", "(JJ)V", releasePeer),
    });
    // associationCount is registered twice; only the descriptors tell the overloads apart.
    registerNatives(env, java.trestle, {
        native("requireHostClass", "(Ljava/lang/String;)V", requireHostClass),
        native("releaseProxy", "(JI)V", releaseProxy),
        native("reaches", "(Ljava/lang/String;Ljava/lang/String;Z)Z", reaches),
        native("associationCount", "()J", associationCount),
        native("associationCount", "(Ljava/lang/String;)J", associationCountOfClass),
    });
    registerNatives(env, java.immutableVector, {
        native("initWithObjects", "([Ljava/lang/Object;Z)V", initWithObjects),
        native("size", "()I", vectorSize),
        native("get", "(I)Ljava/lang/Object;", vectorGet),
        native("contains", "(Ljava/lang/Object;)Z", vectorContains),
        native("indexOf", "(Ljava/lang/Object;)I", vectorIndexOf),
        native("equals", "(Ljava/lang/Object;)Z", objectEquals),
        native("hashCode", "()I", objectHash),
    });
    // Only the changing methods are listed here. Reading is registered on the immutable class,
    // whose functions accept a BXMutableArray as well and hold it through ifMutable.
    registerNatives(env, java.mutableVector, {
        native("addElement", "(Ljava/lang/Object;)V", vectorAdd),
        native("setElementAt", "(Ljava/lang/Object;I)V", vectorSet),
        native("removeElementAt", "(I)V", vectorRemove),
        native("removeAllElements", "()V", vectorRemoveAll),
    });
    registerNatives(env, java.immutableHashtable, {
        native("initWithEntries", "([Ljava/lang/Object;Z)V", initWithEntries),
        native("size", "()I", tableSize),
        native("get", "(Ljava/lang/Object;)Ljava/lang/Object;", tableGet),
        native("containsKey", "(Ljava/lang/Object;)Z", tableContainsKey),
        native("keys", "()Ltarn/util/ImmutableVector;", tableKeys),
        native("equals", "(Ljava/lang/Object;)Z", objectEquals),
        native("hashCode", "()I", objectHash),
    });
    registerNatives(env, java.mutableHashtable, {
        native("put", "(Ljava/lang/Object;Ljava/lang/Object;)V", tablePut),
        native("remove", "(Ljava/lang/Object;)V", tableRemove),
    });
    registerNatives(env, java.nativeException, {
        native("create", "(Ljava/lang/String;Ljava/lang/String;)J", exceptionCreate),
        native("userInfo", "(J)Ltarn/util/ImmutableHashtable;", exceptionUserInfo),
        native("release", "(J)V", exceptionRelease),
    });
    // Class names are written with slashes, as JNI expects. Mutable and immutable native classes
    // get separate Java classes, since the changing methods are registered only on the mutable
    // ones.
    BXSetJavaClassForHostClass("tarn/util/NativeObject", BXObject::staticClass());
    BXSetJavaClassForHostClass("tarn/util/ImmutableVector", BXArray::staticClass());
    BXSetJavaClassForHostClass("tarn/util/MutableVector", BXMutableArray::staticClass());
    BXSetJavaClassForHostClass("tarn/util/ImmutableHashtable", BXDictionary::staticClass());
    BXSetJavaClassForHostClass("tarn/util/MutableHashtable", BXMutableDictionary::staticClass());
}

}  // namespace internal
