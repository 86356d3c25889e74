// MWControlRegistration.cpp - the control layer's one registration function, run once when it loads.
#include "control/MWControl.h"

namespace {

void registerClasses() {
    MWNull::staticClass();
}

}  // namespace

extern "C" void MWControlInitialize() {
    static bool done = false;
    if (done) return;
    done = true;
    PlinthInitialize();
    registerClasses();
}

// The only code of the library that runs at load time.
__attribute__((constructor)) static void MWControlLoad() { MWControlInitialize(); }
