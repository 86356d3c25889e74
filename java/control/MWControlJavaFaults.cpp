// MWControlJavaFaults.cpp - the conversion that gives a fault, an object not loaded yet, the Java
// object of the class it reports. Crossing to Java does not fire the fault: the Java object's
// accessors do, on first use from Java.
#include "frame/BXJavaStubFrame.h"

#include "control/MWFault.h"

namespace internal {

// The Java object of a fault: one of the Java class registered for the class the fault reports
// (its own class: a fault is an object of its final class), standing for the fault; none, for the
// bridge's own conversion, when no bound class is above it.
jobject MWFaultToJavaHandle(BXObject* fault) {
    BXClass* reported = fault->classObject();
    jclass javaClass = BXHostClassToJavaClass(reported);
    if (!javaClass) return nullptr;
    ReplaceRetainReleaseMethods(reported);
    return BXCreateExplicitJavaWrapper(fault, javaClass);
}

}  // namespace internal

// Installs the fault conversion; the library's initialisation calls it last. Faults have no class
// of their own ("MWFault" names the kind) to hand to ReplaceRetainReleaseMethods here: the
// conversion hands it each class a fault reports.
MW_JAVA_EXPORT void InitializeMWControlJava() {
    BXSetJavaClassMappings("-FakeJavaClassName", "MWFault", nullptr, internal::MWFaultToJavaHandle,
                           [](const BXObject* object) { return MWFault::isFault(object); });
}
