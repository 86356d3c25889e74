// Native threads that call Java: the bridge attaches them to the JVM on first use and detaches
// them when they end.
#include "TestJVM.h"

#include "trestle/Trestle.h"

#include "plinth/BXString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The number of threads the JVM knows, attached native threads included.
jint javaThreadCount(JNIEnv* env) {
    jclass factory = env->FindClass("java/lang/management/ManagementFactory");
    jobject bean = env->CallStaticObjectMethod(
        factory, env->GetStaticMethodID(factory, "getThreadMXBean", "()Ljava/lang/management/ThreadMXBean;"));
    jclass beanClass = env->FindClass("java/lang/management/ThreadMXBean");
    return env->CallIntMethod(bean, env->GetMethodID(beanClass, "getThreadCount", "()I"));
}

TEST(BXJavaThreadTest, ANativeThreadCallsJavaAndIsDetachedWhenItEnds) {
    JavaVM* vm = startJVM();
    ASSERT_TRUE(vm);
    JNIEnv* env = BXJavaEnvironment();
    jclass referenceClass = env->FindClass("java/util/concurrent/atomic/AtomicReference");
    jobject reference = env->NewGlobalRef(env->NewObject(referenceClass, env->GetMethodID(referenceClass, "<init>", "()V")));

    jint threadsBefore = javaThreadCount(env);
    jint threadsDuring = 0;
    std::thread worker([&] {
        void* none = nullptr;
        EXPECT_EQ(vm->GetEnv(&none, JNI_VERSION_10), JNI_EDETACHED);
        // The reference arrives as a native proxy whose operations are its Java methods.
        Ref<BXObject> proxy = BXJavaHandleToId(reference);
        proxy->performSelector(BXSelectorFromString("set:"), {BXStr("from a native thread")});
        Ref<BXObject> held = proxy->performSelector(BXSelectorFromString("get"));
        EXPECT_TRUE(BXEqualObjects(held, BXStr("from a native thread")));
        EXPECT_EQ(vm->GetEnv(&none, JNI_VERSION_10), JNI_OK);
        threadsDuring = javaThreadCount(BXJavaEnvironment());
    });
    worker.join();
    EXPECT_EQ(threadsDuring, threadsBefore + 1);
    EXPECT_EQ(javaThreadCount(env), threadsBefore);
    jobject held = env->CallObjectMethod(reference, env->GetMethodID(referenceClass, "get", "()Ljava/lang/Object;"));
    EXPECT_TRUE(BXEqualObjects(BXJavaHandleToId(held), BXStr("from a native thread")));
    env->DeleteGlobalRef(reference);
}

}  // namespace
