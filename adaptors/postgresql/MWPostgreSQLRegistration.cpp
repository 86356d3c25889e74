// MWPostgreSQLRegistration.cpp - the bundle's one registration function, run once when it loads:
// every class of the bundle and the adaptor's operations called by name are registered here.
#include "adaptors/postgresql/MWPostgreSQLAdaptor.h"

__attribute__((constructor)) static void PostgreSQLMWAdaptorLoad() { MWPostgreSQLAdaptor::registerClasses(); }
