// BXJavaCrossingTest.cpp - the Java class a native object arrives as.
#include "TestJVM.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"

#include <gtest/gtest.h>

namespace {

// Native subclasses of bound classes that have no Java class of their own.
class CrossingArray : public BXMutableArray {
    BX_CLASS(CrossingArray, BXMutableArray)
};
BX_DEFINE_CLASS(CrossingArray, BXMutableArray)

class CrossingDictionary : public BXDictionary {
    BX_CLASS(CrossingDictionary, BXDictionary)
};
BX_DEFINE_CLASS(CrossingDictionary, BXDictionary)

TEST(BXJavaCrossingTest, AnObjectOfASubclassOfABoundClassArrivesAsTheBoundJavaClass) {
    // startJVM gives null when the JVM could not be started, and the test then ends before any JNI
    // call.
    ASSERT_TRUE(startJVM());
    JNIEnv* env = BXJavaEnvironment();
    struct Case {
        Ref<BXObject> object;
        const char* javaClass;
    };
    // The mutable array must arrive as the mutable Java class and the plain dictionary as the
    // immutable one.
    const Case cases[] = {
        {make<CrossingArray>(), "tarn/util/MutableVector"},
        {make<CrossingDictionary>(), "tarn/util/ImmutableHashtable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.javaClass);
        jobject handle = BXIdToJavaHandle(c.object);
        // GetObjectClass must not be given a null handle, so a failed conversion stops the test
        // here.
        ASSERT_TRUE(handle);
        jclass arrived = env->GetObjectClass(handle);
        jclass expected = env->FindClass(c.javaClass);
        // Comparing the class objects asks for exactly this class; a Java subclass of it would not
        // pass.
        EXPECT_TRUE(env->IsSameObject(arrived, expected));
        env->DeleteLocalRef(expected);
        env->DeleteLocalRef(arrived);
        env->DeleteLocalRef(handle);
    }
}

}  // namespace
