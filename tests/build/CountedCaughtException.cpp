// Must not compile: a caught exception lives in the run time's exception storage, not on the
// heap, so no count may be taken on it.
#include "plinth/BXException.h"

void keep() {
    try {
        BXException::raise(BXGenericException, "%s", "thrown");
    } catch (BXException& e) {
        Ref<BXException> kept = &e;
    }
}
