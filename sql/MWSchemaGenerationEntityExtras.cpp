// MWSchemaGenerationEntityExtras.cpp - the entity questions of schema generation.
#include "sql/MWSchemaGenerationEntityExtras.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "plinth/BXNumber.h"

// Answers two yes-or-no questions from an entity's attributes and primary key; the first column
// name found settles the first question.
bool hasRealAttributes(MWEntity* entity) {
    for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributes()))
        if (attribute->columnName() && !attribute->columnName()->isEmpty()) return true;
    return false;
}

bool hasSimplePrimaryKey(MWEntity* entity) {
    Ref<BXArray> key = entity->primaryKeyAttributes();
    // A missing, empty or compound key ends here, so firstObject below reads a list of exactly
    // one.
    if (!key || key->count() != 1) return false;
    BXClass* valueClass = static_cast<MWAttribute*>(key->firstObject())->valueClass();
    return valueClass && valueClass->isSubclassOfClass(BXNumber::staticClass());
}
