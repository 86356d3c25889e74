// MWEditingContext.h - the object graph of one editing session: which objects it holds and under which identifiers.
//
// An editing context holds the objects an application works with, each registered under a
// global identifier, and knows which of them were inserted since the last save. Inserting an
// object registers it under a new temporary identifier and awakes it through its class
// description (`awakeObject:fromInsertionInEditingContext:`), which may create and insert
// partner objects in turn.
//
// This is the context's first part: registration and insertion. Fetching, saving, deleting,
// undo and the object store it works for come with the rest of the object graph.
//
// The context owns the objects it holds. Related objects hold each other, so when the context
// goes away it sets the relationships of each of its objects to none (`clearProperties`)
// before it lets them go.
#ifndef CONTROL_MWEDITINGCONTEXT_H
#define CONTROL_MWEDITINGCONTEXT_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

#include <unordered_map>
#include <vector>

class BXArray;
class BXMutableDictionary;
class MWGlobalID;

class MWCONTROL_EXPORT MWEditingContext : public BXObject {
    BX_CLASS(MWEditingContext, BXObject)

    MWEditingContext();
    ~MWEditingContext() override;
    MWEditingContext* init() { return this; }

    // Registers the object under a new temporary identifier, marks it inserted and awakes it.
    // An object the context holds already is left as it is.
    void insertObject(BXObject* object);
    // The same under the identifier given; raises BXInvalidArgumentException when another
    // object is registered under it.
    void insertObject(BXObject* object, MWGlobalID* globalID);
    // The inserted objects, in the order they were inserted.
    Ref<BXArray> insertedObjects() const;

    // Registers the object under the identifier without marking it inserted; raises
    // BXInvalidArgumentException when either is registered already with another partner.
    void recordObject(BXObject* object, MWGlobalID* globalID);
    BXObject* objectForGlobalID(const MWGlobalID* globalID) const;
    MWGlobalID* globalIDForObject(const BXObject* object) const;

private:
    Ref<BXMutableDictionary> _objectsByGlobalID;
    std::unordered_map<const BXObject*, Ref<MWGlobalID>> _globalIDsByObject;
    std::vector<Ref<BXObject>> _insertedObjects;
};

#endif
