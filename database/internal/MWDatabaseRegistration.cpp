// MWDatabaseRegistration.cpp - what the database folder registers when the access layer loads.
#include "database/internal/MWDatabaseRegistration.h"

#include "database/MWAccessFaultHandlers.h"
#include "database/MWDatabase.h"
#include "database/MWDatabaseChannel.h"
#include "database/MWDatabaseContext.h"

#include "control/MWObjectStore.h"
#include "plinth/BXMethod.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"

// Makes the database layer's classes known and connects the context class to its notifications.
// The five handlers are added under the selector names observers use, so a name here must match
// the observer's exactly, colon included. The last step observes requests for a cooperating store
// with no particular sender and passes them to the context class's static handler. Each run adds a
// further observation, so a second call would have every request handled twice.
void internal::MWDatabaseRegister() {
    MWAccessArrayFaultHandler::staticClass();
    MWAccessFaultHandler::staticClass();
    MWDatabase::staticClass();
    MWDatabaseChannel::staticClass();
    BXClass* context = MWDatabaseContext::staticClass();
    // Observers are called by name.
    context->addMethod("_beginTransaction:", BXMethod(&MWDatabaseContext::_beginTransaction));
    context->addMethod("_commitTransaction:", BXMethod(&MWDatabaseContext::_commitTransaction));
    context->addMethod("_rollbackTransaction:", BXMethod(&MWDatabaseContext::_rollbackTransaction));
    context->addMethod("_snapshotsChangedInDatabase:", BXMethod(&MWDatabaseContext::_snapshotsChangedInDatabase));
    context->addMethod("_objectsChanged:", BXMethod(&MWDatabaseContext::_objectsChanged));
    // The center keeps the observation for the life of the process.
    (void)BXNotificationCenter::defaultCenter()->addObserverForName(
        MWCooperatingObjectStoreNeeded, nullptr, [](BXNotification* notification) {
            MWDatabaseContext::cooperatingObjectStoreNeeded(notification);
        });
}
