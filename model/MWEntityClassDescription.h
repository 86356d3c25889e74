// MWEntityClassDescription.h - the control layer's description of an entity's objects.
//
// Editing contexts, generic records and business objects learn an object's properties from its
// class description; this one answers from an entity of a model. An entity makes its
// description on first request (MWEntity::classDescriptionForInstances) and keeps it; models
// register it with the control layer when a description is needed for a class or entity name.
#ifndef MODEL_MWENTITYCLASSDESCRIPTION_H
#define MODEL_MWENTITYCLASSDESCRIPTION_H

#include "control/MWClassDescription.h"

class MWEntity;

class MWEntityClassDescription : public MWClassDescription {
    BX_CLASS(MWEntityClassDescription, MWClassDescription)

    MWEntityClassDescription() = default;
    MWEntityClassDescription* initWithEntity(MWEntity* entity);

    // The entity described; none once the entity has gone away.
    MWEntity* entity() const { return _entity; }
    void _setEntity(MWEntity* entity) { _entity = entity; }

    Ref<BXString> entityName() const override;
    // An object of the entity's class for the identifier (MWEntity::classForObjectWithGlobalID),
    // initialised with this description.
    Ref<BXObject> createInstanceWithEditingContext(MWEditingContext* editingContext, MWGlobalID* globalID) const override;

private:
    MWEntity* _entity = nullptr;  // not owned: the entity owns its description
};

#endif
