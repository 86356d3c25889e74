// MWDetailDataSource.h - the objects that one relationship of a master object leads to.
//
// A detail data source is the second link of a master-detail chain. It is made for a master
// data source (or a master class description) and a detail key, a relationship of the master's
// objects; `qualifyWithRelationshipKey` then points it at one master object. From then on it
// answers that object's destination objects: the array of a to-many relationship, the one object
// of a to-one, none before it is qualified. Inserting and deleting go through the relationship,
// on both sides (`MWRelationshipManipulation.h`), so the master object and its partners stay in
// step; deleting an object from the detail does not delete it from the editing context.
//
// The master data source is owned (it never owns its details), and so is the master object.
//
// Archived by key, it keeps its master data source ("masterDataSource", which must be archivable
// itself), its detail key ("detailKey") and the master class description set on it, by entity
// name ("masterClassDescription"); the master object is the application's and is not archived.
// Archived with a coder (`BXArchiver.h`), it keeps the same three, in that order.
#ifndef CONTROL_MWDETAILDATASOURCE_H
#define CONTROL_MWDETAILDATASOURCE_H

#include "control/MWControlExport.h"
#include "control/MWDataSource.h"
#include "control/MWKeyValueArchiving.h"
#include "plinth/BXArchiver.h"

class MWCONTROL_EXPORT MWDetailDataSource : public MWDataSource, public MWKeyValueArchiving, public BXCoding {
    BX_CLASS(MWDetailDataSource, MWDataSource)

    MWDetailDataSource();
    ~MWDetailDataSource() override;
    MWDetailDataSource* initWithMasterClassDescription(MWClassDescription* masterClassDescription, BXString* detailKey);
    MWDetailDataSource* initWithMasterDataSource(MWDataSource* masterDataSource, BXString* detailKey);

    MWDataSource* masterDataSource() const { return _masterDataSource.get(); }
    // The one set, else the master data source's description of its objects.
    Ref<MWClassDescription> masterClassDescription() const;
    void setMasterClassDescription(MWClassDescription* masterClassDescription);
    BXString* detailKey() const { return _detailKey.get(); }
    void setDetailKey(BXString* detailKey);
    BXObject* masterObject() const { return _masterObject.get(); }

    // Takes the key as the detail key and `object` as the master object (none unqualifies).
    void qualifyWithRelationshipKey(BXString* key, BXObject* object) override;
    // The master object's destination objects; an empty array before the data source is
    // qualified or when the relationship holds nothing.
    Ref<BXArray> fetchObjects() override;
    // Adds to and removes from the master object's relationship, on both sides. Raise
    // BXInternalInconsistencyException before the data source is qualified.
    void insertObject(BXObject* object) override;
    void deleteObject(BXObject* object) override;
    // A detail data source of this one.
    Ref<MWDataSource> dataSourceQualifiedByKey(BXString* key) override;
    // The destination description of the detail key in the master class description.
    Ref<MWClassDescription> classDescriptionForObjects() const override;
    // The master data source's.
    Ref<MWEditingContext> editingContext() const override;

    void encodeWithKeyValueArchiver(MWKeyValueArchiver* archiver) const override;
    Ref<BXObject> initWithKeyValueUnarchiver(MWKeyValueUnarchiver* unarchiver) override;
    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    void requireMasterObject(const char* operation) const;

    Ref<MWDataSource> _masterDataSource;
    Ref<MWClassDescription> _masterClassDescription;
    Ref<BXString> _detailKey;
    Ref<BXObject> _masterObject;
};

#endif
