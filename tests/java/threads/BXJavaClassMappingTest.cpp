// BXJavaClassMappingTest.cpp - custom conversions: which objects a mapping's converter makes the
// Java objects of, and the fault conversion that the control library installs.
#include "TestJVM.h"

#include "control/MWFault.h"
#include "control/MWGenericRecord.h"
#include "plinth/BXString.h"

#include <gtest/gtest.h>

namespace {

class MappedThing : public BXObject {
    BX_CLASS(MappedThing, BXObject)
    bool special = false;
};
BX_DEFINE_CLASS(MappedThing, BXObject)

int conversions = 0;

// Objects of the kind arrive as mutable hashtables, so the test sees which way they went.
jobject convertSpecial(BXObject* object) {
    ++conversions;
    JNIEnv* env = BXJavaEnvironment();
    jclass hashtable = env->FindClass("tarn/util/MutableHashtable");
    jobject wrapper = BXCreateExplicitJavaWrapper(object, hashtable);
    env->DeleteLocalRef(hashtable);
    return wrapper;
}

bool isSpecial(const BXObject* object) {
    auto thing = BXCast<const MappedThing>(object);
    return thing && thing->special;
}

bool arrivesAs(JNIEnv* env, jobject handle, const char* javaClass) {
    jclass expected = env->FindClass(javaClass);
    jclass arrived = env->GetObjectClass(handle);
    bool same = env->IsSameObject(arrived, expected);
    env->DeleteLocalRef(expected);
    env->DeleteLocalRef(arrived);
    return same;
}

TEST(BXJavaClassMappingTest, AMappingConvertsOnlyTheObjectsOfItsKindOnceAndJavaObjectsOfItsJavaClass) {
    ASSERT_TRUE(startJVM());
    JNIEnv* env = BXJavaEnvironment();
    BXSetJavaClassMappings("-FakeJavaClassName", "MappingTestKind", nullptr, convertSpecial, isSpecial);
    auto plain = make<MappedThing>();
    auto special = make<MappedThing>();
    special->special = true;
    EXPECT_EQ(BXJavaConverterForObject(plain), nullptr);
    EXPECT_EQ(BXJavaConverterForObject(special), &convertSpecial);

    const int before = conversions;  // an earlier repetition's
    jobject plainHandle = BXIdToJavaHandle(plain);
    EXPECT_EQ(conversions, before);
    EXPECT_TRUE(arrivesAs(env, plainHandle, "tarn/util/NativeObject"));
    jobject specialHandle = BXIdToJavaHandle(special);
    EXPECT_EQ(conversions, before + 1);
    EXPECT_TRUE(arrivesAs(env, specialHandle, "tarn/util/MutableHashtable"));
    EXPECT_EQ(BXJavaHandleToId(specialHandle).get(), special.get());
    // While its Java object lives, the object crosses as that object, without a new conversion.
    jobject again = BXIdToJavaHandle(special);
    EXPECT_TRUE(env->IsSameObject(again, specialHandle));
    EXPECT_EQ(conversions, before + 1);
    for (jobject handle : {plainHandle, specialHandle, again}) env->DeleteLocalRef(handle);

    // The other way: a Java object of the mapping's Java class goes to its Java-to-native converter.
    BXSetJavaClassMappings("java/lang/StringBuilder", "MappingTestText", [](jobject) { return Ref<BXObject>(BXStr("converted")); },
                           convertSpecial, [](const BXObject*) { return false; });
    jclass builderClass = env->FindClass("java/lang/StringBuilder");
    jobject builder = env->NewObject(builderClass, env->GetMethodID(builderClass, "<init>", "()V"));
    EXPECT_TRUE(BXEqualObjects(BXJavaHandleToId(builder), BXStr("converted")));
    env->DeleteLocalRef(builder);
    env->DeleteLocalRef(builderClass);

    EXPECT_THROW(BXCreateExplicitJavaWrapper(plain, env->FindClass("java/lang/String")), BXException);
    EXPECT_THROW(BXSetJavaClassMappings("-FakeJavaClassName", "MappingTestKind", [](jobject) { return Ref<BXObject>(); },
                                        convertSpecial),
                 BXException);  // a Java-to-native converter needs a Java class
}

TEST(BXJavaClassMappingTest, AFaultCrossesThroughTheFaultConversionAsItsClassAndStaysAFault) {
    ASSERT_TRUE(startJVM());
    JNIEnv* env = BXJavaEnvironment();
    // Loading the control library's bindings runs its initialisation, which installs the conversion.
    jclass trestle = env->FindClass("tarn/util/Trestle");
    jstring library = env->NewStringUTF("MWControlJava");
    env->CallStaticVoidMethod(trestle, env->GetStaticMethodID(trestle, "loadLibrary", "(Ljava/lang/String;)V"), library);
    ASSERT_FALSE(env->ExceptionCheck());

    auto plain = make<MWGenericRecord>();
    auto fault = make<MWGenericRecord>();
    MWFault::makeObjectIntoFault(fault, make<MWFaultHandler>());
    EXPECT_EQ(BXJavaConverterForObject(plain), nullptr);
    EXPECT_NE(BXJavaConverterForObject(fault), nullptr);

    jobject handle = BXIdToJavaHandle(fault);
    EXPECT_TRUE(arrivesAs(env, handle, "tarn/mw/GenericRecord"));
    EXPECT_TRUE(MWFault::isFault(fault));
    env->DeleteLocalRef(handle);
    MWFault::clearFault(fault);
}

}  // namespace
