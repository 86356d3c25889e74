// PlinthRegistration.cpp - the library's one registration function, run once when it loads.
//
// Registers every class of the library by name so that BXClassFromString finds it, and the
// operations that are called by name. Nothing else runs at load time.
#include "plinth/Plinth.h"

namespace {

void registerClasses() {
    BXObject::staticClass();
    BXString::staticClass();
    BXMutableString::staticClass();
    BXNumber::staticClass();
    BXData::staticClass();
    BXMutableData::staticClass();
    BXArray::staticClass();
    BXMutableArray::staticClass();
    BXDictionary::staticClass();
    BXMutableDictionary::staticClass();
    BXSet::staticClass();
    BXMutableSet::staticClass();
    BXException::staticClass();
    BXProcessInfo::staticClass();
    BXFileManager::staticClass();
    BXFileManagerHandler::staticClass();
}

void registerOperations() {
    BXClass* object = BXObject::staticClass();
    object->addMethod("description", BXMethod(&BXObject::description));
    object->addMethod("isEqual:", BXFunction([](BXObject* self, BXObject* other) { return self->isEqual(other); }));
    object->addMethod("compare:", BXFunction([](BXObject* self, BXObject* other) { return self->compare(other); }));
    object->addMethod("hash", BXFunction([](BXObject* self) { return self->hash(); }));
    BXClass* string = BXString::staticClass();
    string->addMethod("caseInsensitiveCompare:", BXMethod(&BXString::caseInsensitiveCompare));
    string->addMethod("length", BXMethod(&BXString::length));
    BXFileManagerHandler::registerOperations();
}

}  // namespace

extern "C" void PlinthInitialize() {
    static bool done = false;
    if (done) return;
    done = true;
    registerClasses();
    registerOperations();
}

// The only code of the library that runs at load time.
__attribute__((constructor)) static void PlinthLoad() { PlinthInitialize(); }
