// MWModelGroup.h - the models an application works with, keyed by model name.
//
// Entities are found by name across every model of a group, which is how a relationship of one
// model names a destination in another and how a child entity finds a parent in another model.
// The group keeps the registry of which entities declare which parent (the sub-entity cache)
// and carries a delegate that entities and relationships consult at a few decision points; which
// delegate operations it implements is recorded once, one bit each, when it is set.
#ifndef MODEL_MWMODELGROUP_H
#define MODEL_MWMODELGROUP_H

#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

#include <cstdint>
#include <string_view>

class MWEntity;
class MWModel;

// Posted with the model as object after it is registered, and after it is removed.
inline constinit const BXConstant MWModelAddedNotification{"MWModelAddedNotification"};
inline constinit const BXConstant MWModelInvalidatedNotification{"MWModelInvalidatedNotification"};

// The delegate operations, one bit each from the low bit.
enum MWModelGroupDelegateBit : uint32_t {
    MWModelGroupDelegateEntityNamed = 1u << 0,                 // modelGroup:entityNamed:
    MWModelGroupDelegateRelationshipForRow = 1u << 1,          // entity:relationshipForRow:relationship:
    MWModelGroupDelegateSubEntityForEntity = 1u << 2,          // subEntityForEntity:primaryKey:isFinal:
    MWModelGroupDelegateFailedToLookupClassNamed = 1u << 3,    // entity:failedToLookupClassNamed:
    MWModelGroupDelegateClassForObjectWithGlobalID = 1u << 4,  // entity:classForObjectWithGlobalID:
};

// The in/out is-final flag handed to `subEntityForEntity:primaryKey:isFinal:`, which the
// delegate may change.
class MWFlagReference : public BXObject {
    BX_CLASS(MWFlagReference, BXObject)

    MWFlagReference() = default;
    explicit MWFlagReference(bool value) : _value(value) {}
    bool value() const { return _value; }
    void setValue(bool value) { _value = value; }

private:
    bool _value = false;
};

class MWModelGroup : public BXObject {
    BX_CLASS(MWModelGroup, BXObject)

    MWModelGroup();
    ~MWModelGroup() override;

    // Registered models and their names, in registration order.
    Ref<BXArray> models() const;
    Ref<BXArray> modelNames() const;
    MWModel* modelNamed(const BXString* name) const;
    MWModel* modelNamed(std::string_view name) const;
    // Raises BXInvalidArgumentException, with nothing changed, when a model of that name is
    // registered already.
    void addModel(MWModel* model);
    void removeModel(MWModel* model);
    // The first model's answer, in registration order.
    MWEntity* entityNamed(const BXString* name) const;
    MWEntity* entityNamed(std::string_view name) const;
    void loadAllModelObjects();

    // The delegate is not owned.
    BXObject* delegate() const { return _delegate; }
    void setDelegate(BXObject* delegate);
    bool delegateRespondsTo(MWModelGroupDelegateBit bit) const { return (_delegateRespondsTo & bit) != 0; }

    // The sub-entity cache: parent entity name -> child entity names.
    void _addSubEntitiesCache(BXDictionary* cache);
    void _registerChild(BXString* child, BXString* parent);
    BXArray* _childrenForEntityNamed(const BXString* parent) const;

private:
    Ref<BXMutableDictionary> _modelsByName;
    Ref<BXMutableDictionary> _subEntitiesCache;
    BXObject* _delegate = nullptr;
    uint32_t _delegateRespondsTo = 0;
};

#endif
