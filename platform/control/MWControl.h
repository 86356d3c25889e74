// MWControl.h - the control layer: identifiers, rows, qualifiers, key-value access, object graph.
#ifndef CONTROL_MWCONTROL_H
#define CONTROL_MWCONTROL_H

#include "control/MWControlExport.h"
#include "plinth/Plinth.h"

#include "control/MWArrayDataSource.h"
#include "control/MWCheapCopyArray.h"
#include "control/MWClassDescription.h"
#include "control/MWCollectionAdditions.h"
#include "control/MWCooperatingObjectStore.h"
#include "control/MWCustomObject.h"
#include "control/MWDataSource.h"
#include "control/MWDelayedObserver.h"
#include "control/MWDelayedObserverQueue.h"
#include "control/MWDetailDataSource.h"
#include "control/MWEditingContext.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWFault.h"
#include "control/MWFetchSpecification.h"
#include "control/MWGenericRecord.h"
#include "control/MWGlobalID.h"
#include "control/MWGlobalRetainLock.h"
#include "control/MWKeyGlobalID.h"
#include "control/MWKeyValueArchiver.h"
#include "control/MWKeyValueArchiving.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWKeyValueUnarchiver.h"
#include "control/MWMutableKnownKeyDictionary.h"
#include "control/MWRowValues.h"
#include "control/MWNull.h"
#include "control/MWObjectStore.h"
#include "control/MWObjectStoreCoordinator.h"
#include "control/MWObserverCenter.h"
#include "control/MWObserverProxy.h"
#include "control/MWQualifier.h"
#include "control/MWRelationshipManipulation.h"
#include "control/MWRelationshipPath.h"
#include "control/MWRequestConcreteImplementation.h"
#include "control/MWShellPattern.h"
#include "control/MWSortOrdering.h"
#include "control/MWTemporaryGlobalID.h"
#include "control/MWUndoManager.h"

// Gathers the layer's public headers behind one include and declares the entry point that makes
// its classes and by-name operations available. Including the headers only brings in declarations;
// the operations called by name exist once MWControlInitialize has run. The library calls it
// itself from a load-time constructor, and a guard makes later calls return at once, so an
// explicit call does no second registration. C linkage keeps the symbol unmangled, and the export
// macro makes it visible outside the library.
extern "C" MWCONTROL_EXPORT void MWControlInitialize();

#endif
