// MWSchemaGenerationEntityExtras.h - what schema generation asks of an entity.
//
// Operations this layer adds to entities, also registered on MWEntity by name under the names
// shown, so that an entity class named by a model may answer differently.
#ifndef SQL_MWSCHEMAGENERATIONENTITYEXTRAS_H
#define SQL_MWSCHEMAGENERATIONENTITYEXTRAS_H

#include "access/MWAccessExport.h"

class MWEntity;

// `hasRealAttributes`: whether any attribute has a column name that is not empty, that is,
// whether the entity has a table of its own to create.
MWACCESS_EXPORT bool hasRealAttributes(MWEntity* entity);

// `hasSimplePrimaryKey`: whether the entity's primary key is one attribute whose value class
// is the number class or a subclass of it, so that a sequence can generate it. No when the
// attribute names no value class.
MWACCESS_EXPORT bool hasSimplePrimaryKey(MWEntity* entity);

#endif
