// MWCustomClassArchiving.h - values of custom classes kept in a database column as archives.
//
// An attribute whose value class is a custom class can name these as its conversion operations:
// "archiveData" (an instance operation on every object) turns the value into the bytes written
// to the column, and "objectWithArchiveData:" (a class operation) the bytes read back into a
// value. Both are registered by name on the root class when the library loads. Reading makes
// only classes registered for archiving (BXArchiver.h), and the attribute accepts the result
// only when it is of its value class (MWAttribute::newValueForBytes), so bytes from a database
// never turn into an arbitrary object.
#ifndef ADAPTOR_MWCUSTOMCLASSARCHIVING_H
#define ADAPTOR_MWCUSTOMCLASSARCHIVING_H

#include "access/MWAccessExport.h"
#include "plinth/BXData.h"

// The archive of the object ("archiveData").
MWACCESS_EXPORT Ref<BXData> archiveData(const BXObject* object);
// The object unarchived from the data ("objectWithArchiveData:"); none for none. Raises
// BXInvalidArgumentException for bytes that are not an archive or name an unregistered class.
MWACCESS_EXPORT Ref<BXObject> objectWithArchiveData(const BXData* data);

#endif
