// TestJVM.h - the JVM that the native test program starts, once per process, with the bridge's jar.
#ifndef TESTS_JAVA_THREADS_TESTJVM_H
#define TESTS_JAVA_THREADS_TESTJVM_H

#include "trestle/Trestle.h"

#include <string>

// The JVM, started with the bridge loaded as a Java program would load it; none when it could
// not be started.
inline JavaVM* startJVM() {
    static JavaVM* vm = [] {
        std::string classPath = std::string("-Djava.class.path=") + MW_JAVA_JAR;
        std::string libraryPath = std::string("-Djava.library.path=") + MW_TRESTLE_DIRECTORY;
        JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr},
                                  {const_cast<char*>(libraryPath.c_str()), nullptr}};
        JavaVMInitArgs arguments{JNI_VERSION_10, 2, options, JNI_FALSE};
        JavaVM* created = nullptr;
        void* env = nullptr;
        if (JNI_CreateJavaVM(&created, &env, &arguments) != JNI_OK) return static_cast<JavaVM*>(nullptr);
        // Initialising the bridge's Java class loads the bridge, as in a Java program.
        auto jni = static_cast<JNIEnv*>(env);
        jclass trestle = jni->FindClass("tarn/util/Trestle");
        if (trestle) jni->CallStaticLongMethod(trestle, jni->GetStaticMethodID(trestle, "associationCount", "()J"));
        if (!trestle || jni->ExceptionCheck()) {
            jni->ExceptionDescribe();
            return static_cast<JavaVM*>(nullptr);
        }
        return created;
    }();
    return vm;
}

#endif
