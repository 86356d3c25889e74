// MWArrayDataSource.h - a data source over an array of objects held in memory.
//
// The objects are whatever `setArray` gave, in that order; `insertObject` appends one and
// `deleteObject` removes it (by identity), neither touching an editing context. The class
// description and editing context given at initialisation are what `createObject` uses, and
// `dataSourceQualifiedByKey` answers a detail data source with this one as master.
//
// Archived by key, it keeps its class description by entity name ("classDescription") and its
// editing context as a reference ("editingContext"); the objects belong to the application and
// are not archived. Archived with a coder (`BXArchiver.h`), it keeps the class description's
// entity name only: an editing context is not archived that way.
#ifndef CONTROL_MWARRAYDATASOURCE_H
#define CONTROL_MWARRAYDATASOURCE_H

#include "control/MWControlExport.h"
#include "control/MWDataSource.h"
#include "control/MWKeyValueArchiving.h"
#include "plinth/BXArchiver.h"
#include "plinth/BXArray.h"

class MWCONTROL_EXPORT MWArrayDataSource : public MWDataSource, public MWKeyValueArchiving, public BXCoding {
    BX_CLASS(MWArrayDataSource, MWDataSource)

    MWArrayDataSource();
    ~MWArrayDataSource() override;
    // Either may be none.
    MWArrayDataSource* initWithClassDescription(MWClassDescription* classDescription, MWEditingContext* editingContext);

    // Keeps the array's elements (none: no objects).
    void setArray(BXArray* objects);

    // The objects as they are now, in a new array.
    Ref<BXArray> fetchObjects() override;
    // Raises BXInvalidArgumentException for none.
    void insertObject(BXObject* object) override;
    // An object that is not among the objects is ignored.
    void deleteObject(BXObject* object) override;
    Ref<MWDataSource> dataSourceQualifiedByKey(BXString* key) override;
    Ref<MWClassDescription> classDescriptionForObjects() const override;
    Ref<MWEditingContext> editingContext() const override;

    void encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const override;
    Ref<BXObject> initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) override;
    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    Ref<BXMutableArray> _objects;
    Ref<MWClassDescription> _classDescription;
    Ref<MWEditingContext> _editingContext;
};

#endif
