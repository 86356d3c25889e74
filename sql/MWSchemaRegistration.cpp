// MWSchemaRegistration.cpp - the by-name operations of schema generation.
#include "sql/internal/MWSchemaRegistration.h"

#include "sql/MWSchemaGenerationEntityExtras.h"

#include "model/MWEntity.h"
#include "plinth/BXMethod.h"

void internal::MWRegisterSchemaOperations() {
    BXClass* entity = MWEntity::staticClass();
    entity->addMethod("hasRealAttributes", BXFunction([](MWEntity* self) { return hasRealAttributes(self); }));
    entity->addMethod("hasSimplePrimaryKey", BXFunction([](MWEntity* self) { return hasSimplePrimaryKey(self); }));
}
