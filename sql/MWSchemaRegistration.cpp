// MWSchemaRegistration.cpp - the classes and by-name operations of SQL-text qualifiers and schema
// generation.
#include "sql/internal/MWSchemaRegistration.h"

#include "sql/MWQualifierCompatibility.h"
#include "sql/MWSQLExpression.h"
#include "sql/MWSQLQualifier.h"
#include "sql/MWSchemaGenerationEntityExtras.h"
#include "sql/internal/MWSQLQualifierValue.h"

#include "control/MWNull.h"
#include "model/MWEntity.h"
#include "model/MWRelationship.h"
#include "plinth/BXMethod.h"

namespace {

// A class operation has no receiver; the adapters of BXMethod.h want one, so the function's
// first parameter takes a stand-in and ignores it.
template <class F>
BXInvoker classOperation(F f) {
    BXInvoker invoker = BXFunction(std::move(f));
    return [invoker](BXObject*, BXArguments arguments) { return invoker(MWNull::null(), arguments); };
}

void registerSQLQualifier() {
    BXClass* sqlQualifier = MWSQLQualifier::staticClass();
    sqlQualifier->addClassMethod(BXSelectorFromString("qualifierWithQualifierFormat:"),
                                 classOperation([](BXObject*, BXString* format) -> Ref<BXObject> {
                                     MWSQLQualifier::qualifierWithQualifierFormat(format);
                                 }));
    sqlQualifier->addClassMethod(BXSelectorFromString("qualifierWithQualifierFormat:arguments:"),
                                 classOperation([](BXObject*, BXString* format, BXArray* arguments) -> Ref<BXObject> {
                                     MWSQLQualifier::qualifierWithQualifierFormat(format, arguments);
                                 }));
    sqlQualifier->addMethod("initWithEntity:qualifierFormat:",
                            BXFunction([](MWSQLQualifier* self, MWEntity* entity, BXString* format) {
                                return self->initWithEntity(entity, format);
                            }));
    sqlQualifier->addMethod("sqlStringForSQLExpression:", BXMethod(&MWSQLQualifier::sqlStringForSQLExpression));
    sqlQualifier->addMethod("valueForSQLExpression:", BXFunction([](MWSQLQualifier* self, MWSQLExpression* expression) {
                                return self->sqlStringForSQLExpression(expression);
                            }));
    sqlQualifier->addMethod("isEmpty", BXMethod(&MWSQLQualifier::isEmpty));
    sqlQualifier->addMethod("usesDistinct", BXMethod(&MWSQLQualifier::usesDistinct));
    sqlQualifier->addMethod("setUsesDistinct:", BXMethod(&MWSQLQualifier::setUsesDistinct));
    sqlQualifier->addMethod("conjoinWithQualifier:", BXMethod(&MWSQLQualifier::conjoinWithQualifier));
    sqlQualifier->addMethod("disjoinWithQualifier:", BXMethod(&MWSQLQualifier::disjoinWithQualifier));
    sqlQualifier->addMethod("negate", BXMethod(&MWSQLQualifier::negate));
    sqlQualifier->addMethod("encodeIntoPropertyList:", BXMethod(&MWSQLQualifier::encodeIntoPropertyList));
    MWQualifier::staticClass()->addMethod("usesDistinct", BXFunction([](MWQualifier*) { return false; }));

    using internal::MWSQLQualifierValue;
    MWSQLQualifierValue::staticClass()->addMethod("valueForSQLExpression:",
                                                  BXMethod(&MWSQLQualifierValue::valueForSQLExpression));
}

void registerCompatibilityOperations() {
    BXClass* qualifier = MWQualifier::staticClass();
    qualifier->addClassMethod(BXSelectorFromString("qualifierForEntity:primaryKey:"),
                              classOperation([](BXObject*, MWEntity* entity, BXDictionary* primaryKey) {
                                  return qualifierForEntity(entity, primaryKey);
                              }));
    qualifier->addClassMethod(BXSelectorFromString("qualifierForRow:relationship:"),
                              classOperation([](BXObject*, BXDictionary* row, MWRelationship* relationship) {
                                  return qualifierForRow(row, relationship);
                              }));
    qualifier->addClassMethod(BXSelectorFromString("qualifierForObject:relationship:"),
                              classOperation([](BXObject*, BXObject* object, MWRelationship* relationship) {
                                  return qualifierForObject(object, relationship);
                              }));
}

}  // namespace

void internal::MWRegisterSchemaOperations() {
    registerSQLQualifier();
    registerCompatibilityOperations();
    BXClass* entity = MWEntity::staticClass();
    entity->addMethod("hasRealAttributes", BXFunction([](MWEntity* self) { return hasRealAttributes(self); }));
    entity->addMethod("hasSimplePrimaryKey", BXFunction([](MWEntity* self) { return hasSimplePrimaryKey(self); }));
}
