// MWAdaptorConversions.cpp - the type operations of adaptor classes and converting a model for an adaptor.
//
// These are class operations that a concrete adaptor overrides: it registers its own under the
// operation's name in its class's table of class operations (`BXClass::addClassMethod`), and
// each entry point here calls the adaptor class's operation when it has one (its own or a
// superclass's), else the default. A model read for one adaptor is converted for another with
// `assignExternalInfoForEntireModel`: entities without table and column names get names made
// from theirs, every attribute gets the target adaptor's external type, and the stored
// procedures, which belong to one database, are removed.
#include "adaptor/MWAdaptor.h"
#include "adaptor/MWNoneAdaptor.h"

#include "control/MWRequestConcreteImplementation.h"
#include "model/MWAttribute.h"
#include "model/MWDatabaseNameConversion.h"
#include "model/MWEntity.h"
#include "model/MWModel.h"
#include "model/MWStoredProcedure.h"
#include "sql/MWSchemaGenerationEntityExtras.h"

namespace {

// The adaptor class's own operation of that name, or none.
const BXInvoker* classOperation(BXClass* adaptorClass, const char* selector) {
    return adaptorClass ? adaptorClass->classMethodForSelector(BXSelectorFromString(selector)) : nullptr;
}

Ref<BXObject> callClassOperation(const BXInvoker* operation, std::initializer_list<BXObject*> arguments) {
    return (*operation)(nullptr, BXArguments(arguments.begin(), arguments.size()));
}

// A table or column name for a model name: capitals, "_" between the words ("hireDate" ->
// "HIRE_DATE").
Ref<BXString> externalNameFor(const BXString* name) { return externalNameForInternalName(name, BXStr("_"), true); }

}  // namespace

void MWAdaptor::_requestConcreteImplementationForSelector(BXClass* adaptorClass, std::string_view operation) {
    if (adaptorClass && adaptorClass->isSubclassOfClass(MWNoneAdaptor::staticClass())) return;
    internal::MWRequestConcreteImplementation(nullptr, operation, staticClass());
}

Ref<BXString> MWAdaptor::internalTypeForExternalType(BXClass* adaptorClass, const BXString* externalType, MWModel* model) {
    if (const BXInvoker* operation = classOperation(adaptorClass, "internalTypeForExternalType:model:"))
        return Ref<BXString>(BXCast<BXString>(callClassOperation(operation, {const_cast<BXString*>(externalType), model})));
    _requestConcreteImplementationForSelector(adaptorClass, "internalTypeForExternalType:model:");
    return nullptr;
}

Ref<BXArray> MWAdaptor::externalTypesWithModel(BXClass* adaptorClass, MWModel* model) {
    if (const BXInvoker* operation = classOperation(adaptorClass, "externalTypesWithModel:"))
        return Ref<BXArray>(BXCast<BXArray>(callClassOperation(operation, {model})));
    _requestConcreteImplementationForSelector(adaptorClass, "externalTypesWithModel:");
    return nullptr;
}

void MWAdaptor::assignExternalTypeForAttribute(BXClass* adaptorClass, MWAttribute* attribute) {
    if (const BXInvoker* operation = classOperation(adaptorClass, "assignExternalTypeForAttribute:"))
        callClassOperation(operation, {attribute});
}

void MWAdaptor::assignExternalInfoForAttribute(BXClass* adaptorClass, MWAttribute* attribute) {
    if (const BXInvoker* operation = classOperation(adaptorClass, "assignExternalInfoForAttribute:")) {
        callClassOperation(operation, {attribute});
        return;
    }
    _assignExternalNameForAttribute(adaptorClass, attribute);
    assignExternalTypeForAttribute(adaptorClass, attribute);
}

void MWAdaptor::_assignExternalNameForAttribute(BXClass*, MWAttribute* attribute) {
    if (attribute->isDerived()) return;
    attribute->setColumnName(externalNameFor(attribute->name()));
}

void MWAdaptor::assignExternalInfoForEntity(BXClass* adaptorClass, MWEntity* entity) {
    if (const BXInvoker* operation = classOperation(adaptorClass, "assignExternalInfoForEntity:")) {
        callClassOperation(operation, {entity});
        return;
    }
    entity->setExternalName(externalNameFor(entity->name()));
}

void MWAdaptor::_recursivelyConvertEntity(BXClass* adaptorClass, MWEntity* entity) {
    Ref<BXArray> attributes = entity->attributes();
    bool hasTableName = entity->externalName() && !entity->externalName()->isEmpty();
    if (!hasTableName && !hasRealAttributes(entity)) {
        assignExternalInfoForEntity(adaptorClass, entity);
        for (MWAttribute* attribute : BXEach<MWAttribute>(attributes)) assignExternalInfoForAttribute(adaptorClass, attribute);
    }
    for (MWAttribute* attribute : BXEach<MWAttribute>(attributes)) assignExternalTypeForAttribute(adaptorClass, attribute);
}

void MWAdaptor::assignExternalInfoForEntireModel(BXClass* adaptorClass, MWModel* model) {
    if (!model) return;
    for (MWEntity* entity : BXEach<MWEntity>(model->entities())) _recursivelyConvertEntity(adaptorClass, entity);
    Ref<BXArray> procedures = model->storedProcedures();
    Ref<BXArray> copy = BXArray::arrayWithArray(procedures);
    for (MWStoredProcedure* procedure : BXEach<MWStoredProcedure>(copy)) model->removeStoredProcedure(procedure);
}
