// MWAccessRegistration.cpp - the access layer's one registration function, run once when it loads.
//
// Registers every class of the library by name, the operations that something calls by name
// (notification observers, file-manager handlers, delegate-facing operations), and the operations
// this library adds to classes of the layers below: `entity` on generic records, the model group
// of coordinators, the name conversions on strings and the rendering of definitions on every
// object.
#include "access/MWAccess.h"

#include "adaptor/internal/MWAdaptorRegistration.h"
#include "database/internal/MWDatabaseRegistration.h"
#include "model/internal/MWEntitySnapshotLayout.h"
#include "sql/internal/MWSQLRegistration.h"
#include "sql/internal/MWSchemaRegistration.h"

#include "control/MWGenericRecord.h"
#include "plinth/BXFileManager.h"
#include "plinth/BXNotification.h"

namespace {

void registerClasses() {
    MWModel::staticClass();
    MWModelGroup::staticClass();
    MWDevProject::staticClass();
    MWFlagReference::staticClass();
    MWEntity::staticClass();
    MWAttribute::staticClass();
    MWRelationship::staticClass();
    MWJoin::staticClass();
    MWStoredProcedure::staticClass();
    MWExpressionArray::staticClass();
    MWEntityClassDescription::staticClass();
    internal::MWEntitySnapshotLayout::staticClass();
    internal::MWRegisterAdaptorLayer();
}

// A class operation on strings, called by name with (string, separator, boolean).
BXInvoker nameConversion(const char* selector, Ref<BXString> (*convert)(const BXString*, const BXString*, bool)) {
    return [selector, convert](BXObject*, BXArguments arguments) -> Ref<BXObject> {
        if (arguments.size() != 3)
            BXException::raise(BXInvalidArgumentException, "operation \"%s\" takes 3 arguments, %u given", selector,
                               arguments.size());
        auto flag = BXCast<BXNumber>(arguments[2]);
        return convert(BXCast<BXString>(arguments[0]), BXCast<BXString>(arguments[1]), flag && flag->boolValue());
    };
}

void registerOperations() {
    BXClass* model = MWModel::staticClass();
    model->addMethod("_classDescriptionNeeded:", BXMethod(&MWModel::_classDescriptionNeeded));
    model->addMethod("fileManager:shouldProceedAfterError:",
                     BXFunction([](MWModel* self, BXFileManager* manager, BXDictionary* errorInfo) {
                         return self->fileManager(manager, errorInfo);
                     }));

    // A generic record names its entity through the description it was made with.
    MWGenericRecord::staticClass()->addMethod("entity", BXFunction([](MWGenericRecord* self) -> MWEntity* {
        Ref<MWClassDescription> description = self->classDescription();
        auto entityDescription = BXCast<MWEntityClassDescription>(description);
        return entityDescription ? entityDescription->entity() : nullptr;
    }));

    // The text every kind of element contributes to a rendered definition or SQL-like qualifier.
    BXObject::staticClass()->addMethod("valueForSQLExpression:", BXFunction([](BXObject* self, BXObject* expression) {
                                           return MWValueForSQLExpression(self, expression);
                                       }));

    using Description = MWEntityClassDescription;
    BXClass* description = Description::staticClass();
    description->addMethod("allAttributeKeys", BXMethod(&Description::allAttributeKeys));
    description->addMethod("allToOneRelationshipKeys", BXMethod(&Description::allToOneRelationshipKeys));
    description->addMethod("allToManyRelationshipKeys", BXMethod(&Description::allToManyRelationshipKeys));

    // A coordinator carries its model group in its user info.
    BXClass* coordinator = MWObjectStoreCoordinator::staticClass();
    coordinator->addMethod("modelGroup", BXFunction([](MWObjectStoreCoordinator* self) { return modelGroup(self); }));
    coordinator->addMethod("setModelGroup:", BXFunction([](MWObjectStoreCoordinator* self, MWModelGroup* group) {
                               setModelGroup(self, group);
                           }));

    BXClass* string = BXString::staticClass();
    string->addClassMethod(BXSelectorFromString("nameForExternalName:separatorString:initialCaps:"),
                           nameConversion("nameForExternalName:separatorString:initialCaps:", nameForExternalName));
    string->addClassMethod(BXSelectorFromString("externalNameForInternalName:separatorString:useAllCaps:"),
                           nameConversion("externalNameForInternalName:separatorString:useAllCaps:",
                                          externalNameForInternalName));
}

}  // namespace

namespace internal {
// The operations that the Java binding tables mark byname (generated, MWAccessBoundOperations.cpp).
void MWAccessRegisterBoundOperations();
}  // namespace internal

extern "C" void MWAccessInitialize() {
    static bool done = false;
    if (done) return;
    done = true;
    MWControlInitialize();
    registerClasses();
    registerOperations();
    internal::MWSQLRegister();
    internal::MWRegisterSchemaOperations();
    internal::MWDatabaseRegister();
    internal::MWAccessRegisterBoundOperations();
}

// The only code of the library that runs at load time.
__attribute__((constructor)) static void MWAccessLoad() { MWAccessInitialize(); }
