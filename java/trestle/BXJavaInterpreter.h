// BXJavaInterpreter.h - what a stub sees of the Java virtual machine.
//
// Stubs take the call's argument block and the calling thread's execution environment. The JVM
// (OpenJDK 17) is reached through JNI; a generated JNI function per native method builds the
// block from its JNI arguments, calls the stub and reads the result from slot 0 (java/frame).
// Slots are pointer-wide: a slot holds a JNI handle (jobject), an int, a boolean or a 16-bit
// value, and a peer address never has to fit into 32 bits.
#ifndef TRESTLE_BXJAVAINTERPRETER_H
#define TRESTLE_BXJAVAINTERPRETER_H

#include "trestle/TrestleExport.h"

#include <cstdint>
#include <jni.h>

using BXJavaSlot = std::intptr_t;

// The execution environment of the calling thread.
struct BXJavaExecEnv {
    JNIEnv* jni;
};

// Makes the JVM throw a new exception of the class named with slashes
// ("java/lang/NullPointerException") with `message` when the stub returns.
TRESTLE_EXPORT void SignalError(BXJavaExecEnv* ee, const char* className, const char* message);

#endif
