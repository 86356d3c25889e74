// MWDataSource.h - the source of the objects that an interface shows, inserts and deletes.
//
// Display and interface code works with objects through a data source without knowing where
// they come from: `fetchObjects` answers them, `createObject` makes a new one of their kind,
// `insertObject` and `deleteObject` add and remove them. Master-detail chains are built from
// data sources: `dataSourceQualifiedByKey` answers a data source for the objects that a
// relationship of this one's objects leads to, and `qualifyWithRelationshipKey` points such a
// detail data source at one master object.
//
// This class is abstract: a subclass supplies `fetchObjects`, `insertObject`, `deleteObject`,
// `dataSourceQualifiedByKey` and `qualifyWithRelationshipKey`, which raise
// BXInternalInconsistencyException here (`MWRequestConcreteImplementation.h`). The others have
// answers: no class description and no editing context, and `createObject` made from them.
// The by-name forms of these operations, which interface code and the Java binding send, call
// the subclass's.
#ifndef CONTROL_MWDATASOURCE_H
#define CONTROL_MWDATASOURCE_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

class BXArray;
class BXString;
class MWClassDescription;
class MWEditingContext;

class MWCONTROL_EXPORT MWDataSource : public BXObject {
    BX_CLASS(MWDataSource, BXObject)

    virtual Ref<BXArray> fetchObjects();
    virtual void insertObject(BXObject* object);
    virtual void deleteObject(BXObject* object);
    // A detail data source for the destination of the relationship `key` of this one's objects.
    virtual Ref<MWDataSource> dataSourceQualifiedByKey(BXString* key);
    // Makes this data source answer the destination objects of `object`'s relationship `key`.
    virtual void qualifyWithRelationshipKey(BXString* key, BXObject* object);

    // The description of the objects; none in the base.
    virtual Ref<MWClassDescription> classDescriptionForObjects() const;
    // The editing context the objects live in; none in the base.
    virtual Ref<MWEditingContext> editingContext() const;
    // A new object made by the class description of the objects for the editing context, and
    // inserted into the editing context when there is one; none without a class description.
    // It is not added to this data source: that is `insertObject`'s part.
    virtual Ref<BXObject> createObject();

    // Registers the operations of the data source classes that are called by name (from the
    // library's registration function).
    static void registerOperations();
};

#endif
