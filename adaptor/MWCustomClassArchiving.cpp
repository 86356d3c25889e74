// MWCustomClassArchiving.cpp - archiving custom values for database columns.
#include "adaptor/MWCustomClassArchiving.h"

#include "plinth/BXArchiver.h"

Ref<BXData> archiveData(const BXObject* object) { return BXArchiver::archivedDataWithRootObject(object); }

Ref<BXObject> objectWithArchiveData(const BXData* data) { return BXUnarchiver::unarchiveObjectWithData(data); }
