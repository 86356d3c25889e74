// BXJavaValues.cpp - converting values between Java and native objects.
#include "trestle/Trestle.h"
#include "trestle/internal/BXJavaRuntime.h"

#include "plinth/BXArray.h"
#include "plinth/BXData.h"
#include "plinth/BXDate.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXNumber.h"
#include "plinth/BXString.h"

#include <string>
#include <vector>

namespace internal {

// Converts values between Java and native objects in both directions. BXJavaHandleToId and
// BXIdToJavaHandle test an object's kind in a fixed order and hand it to the converter for that
// kind. Java lists and maps recurse: their elements go back through BXJavaHandleToId, while a
// per-thread stack of open collections stops cycles and excessive depth. Null converts to null or
// to an empty selector, but inside a collection it raises. Exceptions thrown by the Java methods
// called here are raised again as native ones through BXJavaChecked.
Ref<BXString> JavaStringToBXString(jstring string) {
    if (!string) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    jsize length = env->GetStringLength(string);
    // Until the matching release, the thread must make no other JNI call and must not block, so
    // only the string's construction stands between the two.
    const jchar* characters = env->GetStringCritical(string, nullptr);
    Ref<BXString> result = BXString::stringWithUTF16(
        std::u16string_view(reinterpret_cast<const char16_t*>(characters), static_cast<size_t>(length)));
    env->ReleaseStringCritical(string, characters);
    return result;
}

// Goes through UTF-16 because NewStringUTF expects JNI's modified UTF-8, which encodes NUL and
// characters beyond U+FFFF differently. The length is passed along, so a NUL inside the text does
// not end it.
jstring BXStringToJavaString(const BXString* string) {
    if (!string) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    std::u16string utf16 = string->utf16();
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

Ref<BXNumber> JavaNumberToBXNumber(jobject number) {
    if (!number) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    if (env->IsInstanceOf(number, java.boolean))
        return BXNumber::numberWithBool(BXJavaChecked(env, env->CallBooleanMethod(number, java.booleanValue)));
    // Must come before the general number test, which a BigDecimal also passes and which would
    // round it to a double. Its text keeps the decimal digits.
    if (env->IsInstanceOf(number, java.bigDecimal)) {
        BXLocalRef text(env, BXJavaChecked(env, env->CallObjectMethod(number, java.toString)));
        return BXDecimalNumber::decimalNumberWithString(BXJavaUTF8(env, static_cast<jstring>(text.get())));
    }
    if (env->IsInstanceOf(number, java.integer) || env->IsInstanceOf(number, java.shortClass) ||
        env->IsInstanceOf(number, java.byteClass))
        return BXNumber::numberWithInt(static_cast<int>(BXJavaChecked(env, env->CallLongMethod(number, java.longValue))));
    // Long has its own branch because a double holds integers exactly only up to 2^53.
    if (env->IsInstanceOf(number, java.longClass))
        return BXNumber::numberWithLongLong(BXJavaChecked(env, env->CallLongMethod(number, java.longValue)));
    if (env->IsInstanceOf(number, java.number))
        return BXNumber::numberWithDouble(BXJavaChecked(env, env->CallDoubleMethod(number, java.doubleValue)));
    BXException::raise(BXInvalidArgumentException, "Java object of class %s is not a number",
                       BXJavaClassName(env, env->GetObjectClass(number)));
}

jobject BXNumberToJavaNumber(const BXNumber* number) {
    if (!number) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    if (auto decimal = BXCast<const BXDecimalNumber>(number)) {
        BXLocalRef text(env, BXStringToJavaString(decimal->stringValue()));
        return BXJavaChecked(env, env->NewObject(java.bigDecimal, java.bigDecimalFromString, text.get()));
    }
    // Booleans are recognised by identity with the two objects that numberWithBool answers, not by
    // value: another number holding 1 goes on to the switch and becomes an Integer, Long or
    // Double.
    if (number == BXNumber::numberWithBool(true).get() || number == BXNumber::numberWithBool(false).get())
        return BXJavaChecked(env, env->CallStaticObjectMethod(java.boolean, java.booleanValueOf, static_cast<jboolean>(number->boolValue())));
    switch (number->objCType()) {
    // These types fit a jint. Other integer types fall to the default and become Long, since an
    // unsigned int of 3000000000, for example, would not fit an Integer. No Short or Byte is ever
    // made, so a Java Short does not come back as one.
    case 'c': case 'C': case 's': case 'S': case 'i':
        return BXJavaChecked(env, env->CallStaticObjectMethod(java.integer, java.integerValueOf, static_cast<jint>(number->longLongValue())));
    case 'f': case 'd':
        return BXJavaChecked(env, env->CallStaticObjectMethod(java.doubleClass, java.doubleValueOf, number->doubleValue()));
    default:
        if (number->isFloatingPoint())
            return BXJavaChecked(env, env->CallStaticObjectMethod(java.doubleClass, java.doubleValueOf, number->doubleValue()));
        return BXJavaChecked(env, env->CallStaticObjectMethod(java.longClass, java.longValueOf, static_cast<jlong>(number->longLongValue())));
    }
}

BXSelector BXConvertSelFromJava(jobject selector) {
    if (!selector) return {};
    JNIEnv* env = BXJavaThreadEnvironment();
    BXLocalRef name(env, env->GetObjectField(selector, java.selectorName));
    return BXSelectorFromString(BXJavaUTF8(env, static_cast<jstring>(name.get())));
}

jobject BXConvertSelToJava(BXSelector selector) {
    if (!selector) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    BXLocalRef name(env, env->NewStringUTF(selector.name().c_str()));
    return BXJavaChecked(env, env->NewObject(java.selector, java.selectorInit, name.get()));
}

namespace {

// Subtracted on the way to native code and added on the way back: an Instant at second 978307200
// becomes 0. The LL suffix makes the product 64-bit.
constexpr long long microsecondsFrom1970ToReference = 978307200LL * 1000000;

// The Java lists and maps this thread is converting, outermost first. A collection that holds
// itself, directly or deeper down, would be converted without end; so would one nested deeper
// than any value a program means to pass.
constexpr size_t maximumCollectionDepth = 256;
// The entries are borrowed handles, not references of their own, so each must stay valid until its
// conversion ends. JNI local references belong to one thread, and so does this stack.
thread_local std::vector<jobject> collectionsBeingConverted;

// Scope guard for one level of nesting. Both checks run before anything is pushed, because the
// destructor does not run when a constructor raises. Guards must end in reverse order of creation,
// since the destructor pops whatever is last.
class BXCollectionConversion {
public:
    BXCollectionConversion(JNIEnv* env, jobject collection, const char* kind) {
        if (collectionsBeingConverted.size() >= maximumCollectionDepth)
            BXException::raise(BXInvalidArgumentException, "a Java %s nested deeper than %u collections cannot be converted",
                               kind, maximumCollectionDepth);
        // Two local references to one object can differ as pointers, hence IsSameObject. Only
        // enclosing collections are compared, so a list that holds the same inner list twice, side
        // by side, converts normally.
        for (jobject outer : collectionsBeingConverted)
            if (env->IsSameObject(outer, collection))
                BXException::raise(BXInvalidArgumentException, "a Java %s that contains itself cannot be converted", kind);
        if (env->PushLocalFrame(8) != 0) BXRaisePendingJavaException(env);  // each level holds a few
        collectionsBeingConverted.push_back(collection);
        _env = env;
    }
    BXCollectionConversion(const BXCollectionConversion&) = delete;
    BXCollectionConversion& operator=(const BXCollectionConversion&) = delete;
    ~BXCollectionConversion() {
        collectionsBeingConverted.pop_back();
        _env->PopLocalFrame(nullptr);
    }

private:
    JNIEnv* _env;
};

}  // namespace

// A null array gives an empty result. Each element's local reference is deleted before the next is
// fetched, so a long array does not fill the local reference table.
Ref<BXObject> BXJavaArrayToBXArray(JNIEnv* env, jobjectArray elements, bool mutableArray) {
    jsize count = elements ? env->GetArrayLength(elements) : 0;
    Ref<BXMutableArray> array = BXMutableArray::arrayWithCapacity(static_cast<size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        BXLocalRef element(env, env->GetObjectArrayElement(elements, i));
        Ref<BXObject> native = BXJavaHandleToId(element.get());
        if (!native) BXException::raise(BXInvalidArgumentException, "element %d of a Java array is null", i);
        array->addObject(native);
    }
    if (mutableArray) return array;
    return array->copy();
}

// Keys sit at even indexes, each followed by its value. A key left without a value at the end is
// ignored: with five elements, the pairs are 0-1 and 2-3.
Ref<BXObject> BXJavaEntriesToBXDictionary(JNIEnv* env, jobjectArray keysAndValues, bool mutableDictionary) {
    jsize count = keysAndValues ? env->GetArrayLength(keysAndValues) : 0;
    Ref<BXMutableDictionary> dictionary = BXMutableDictionary::dictionary();
    for (jsize i = 0; i + 1 < count; i += 2) {
        BXLocalRef key(env, env->GetObjectArrayElement(keysAndValues, i));
        BXLocalRef value(env, env->GetObjectArrayElement(keysAndValues, i + 1));
        Ref<BXObject> nativeKey = BXJavaHandleToId(key.get());
        Ref<BXObject> nativeValue = BXJavaHandleToId(value.get());
        if (!nativeKey || !nativeValue)
            BXException::raise(BXInvalidArgumentException, "a Java map entry has a null %s", nativeKey ? "value" : "key");
        dictionary->setObject(nativeValue, nativeKey);
    }
    if (mutableDictionary) return dictionary;
    return dictionary->copy();
}

}  // namespace internal

Ref<BXObject> BXJavaHandleToId(jobject handle) {
    using namespace internal;
    if (!handle) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    // Tested first so that a Java object standing for a native one yields that very object, even
    // if it would also pass a later test such as the one for lists.
    if (env->IsInstanceOf(handle, java.nativeObject)) return BXJavaPeerOfHandle(env, handle);
    if (env->IsInstanceOf(handle, java.string)) return JavaStringToBXString(static_cast<jstring>(handle));
    if (env->IsInstanceOf(handle, java.number) || env->IsInstanceOf(handle, java.boolean))
        return JavaNumberToBXNumber(handle);
    if (env->IsInstanceOf(handle, java.byteArray)) {
        auto bytes = static_cast<jbyteArray>(handle);
        jsize length = env->GetArrayLength(bytes);
        jbyte* elements = env->GetByteArrayElements(bytes, nullptr);
        Ref<BXData> data = BXData::dataWithBytes(elements, static_cast<size_t>(length));
        // JNI_ABORT frees the buffer without writing it back, as the bytes were only read.
        env->ReleaseByteArrayElements(bytes, elements, JNI_ABORT);
        return data;
    }
    if (env->IsInstanceOf(handle, java.instant)) {
        long long seconds = BXJavaChecked(env, env->CallLongMethod(handle, java.epochSecond));
        // An Instant's nano part is never negative, even before 1970, so it is simply added: half
        // a second before 1970 is second -1 with 500000000 nanos, giving -500000 microseconds.
        // Digits below a microsecond are dropped.
        long long micros = seconds * 1000000 + BXJavaChecked(env, env->CallIntMethod(handle, java.nano)) / 1000;
        return BXDate::dateWithMicrosecondsSinceReferenceDate(micros - microsecondsFrom1970ToReference);
    }
    if (env->IsInstanceOf(handle, java.selector)) return BXStringFromSelector(BXConvertSelFromJava(handle));
    if (env->IsInstanceOf(handle, java.throwable)) return JavaExceptionToBXException(static_cast<jthrowable>(handle));
    if (env->IsInstanceOf(handle, java.list)) {
        // Declared before the element array so that it is destroyed after it: the array's local
        // reference must be deleted before the guard pops the frame it lives in.
        BXCollectionConversion conversion(env, handle, "list");
        BXLocalRef elements(env, BXJavaChecked(env, env->CallObjectMethod(handle, java.listToArray)));
        return BXJavaArrayToBXArray(env, static_cast<jobjectArray>(elements.get()), false);
    }
    if (env->IsInstanceOf(handle, java.map)) {
        BXCollectionConversion conversion(env, handle, "map");
        BXLocalRef entries(env, BXJavaChecked(env, env->CallStaticObjectMethod(java.trestle, java.flatten, handle)));
        return BXJavaEntriesToBXDictionary(env, static_cast<jobjectArray>(entries.get()), false);
    }
    // Class mappings are consulted only after the built-in kinds, so one for a list or string
    // class has no effect here. The optional tells no mapping apart from a mapping that answers
    // null.
    if (std::optional<Ref<BXObject>> converted = BXConvertJavaWithClassMapping(env, handle)) return *converted;
    return BXJavaObjectProxy(env, handle);
}

jobject BXIdToJavaHandle(BXObject* object) {
    using namespace internal;
    if (!object) return nullptr;
    JNIEnv* env = BXJavaThreadEnvironment();
    if (auto string = BXCast<BXString>(object)) return BXStringToJavaString(string);
    if (auto number = BXCast<BXNumber>(object)) return BXNumberToJavaNumber(number);
    if (auto data = BXCast<BXData>(object)) {
        jbyteArray bytes = env->NewByteArray(static_cast<jsize>(data->length()));
        env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(data->length()), reinterpret_cast<const jbyte*>(data->bytes()));
        return bytes;
    }
    if (auto date = BXCast<BXDate>(object)) {
        long long micros = date->microsecondsSinceReferenceDate() + microsecondsFrom1970ToReference;
        // Rounds down, not toward zero, so that the nanosecond part is never negative: -1500000
        // microseconds becomes second -2 plus 500000000 nanoseconds.
        long long seconds = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
        return BXJavaChecked(env, env->CallStaticObjectMethod(java.instant, java.instantOf, static_cast<jlong>(seconds),
                                           static_cast<jlong>((micros - seconds * 1000000) * 1000)));
    }
    if (auto exception = BXCast<BXException>(object)) return BXExceptionToJavaException(exception);
    // A proxy goes back as the Java object it wraps, through a fresh local reference, so the
    // caller can delete what it receives without touching the one the proxy uses.
    if (jobject proxied = BXJavaObjectOfProxy(object)) return env->NewLocalRef(proxied);
    if (jobject peer = BXExistingJavaPeer(env, object)) return peer;
    return BXMakeJavaPeer(object);
}
