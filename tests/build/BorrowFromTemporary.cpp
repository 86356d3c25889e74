// Must compile: a temporary Ref passed to a parameter that borrows a pointer lives until the
// call returns, and a caught exception is kept through a heap copy.
#include "plinth/BXException.h"
#include "plinth/BXString.h"

size_t length(const BXString* text) { return text->length(); }

size_t measure(const BXObject* object) { return length(object->description()); }

Ref<BXException> keep() {
    try {
        BXException::raise(BXGenericException, "%s", "thrown");
    } catch (const BXException& e) {
        return e.copyException();
    }
}
