// Must not compile with clang: the borrowed pointer would outlive the Ref answered by
// description(), which dies at the end of the statement.
#include "plinth/BXString.h"

const char* describe(const BXObject* object) {
    BXString* text = object->description();
    return text->UTF8String();
}
