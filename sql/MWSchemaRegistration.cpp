// MWSchemaRegistration.cpp - the classes and by-name operations of SQL-text qualifiers and schema
// generation.
#include "sql/internal/MWSchemaRegistration.h"

#include "sql/MWQualifierCompatibility.h"
#include "sql/MWSQLExpression.h"
#include "sql/MWSQLQualifier.h"
#include "sql/MWSchemaGenerationEntityExtras.h"
#include "sql/internal/MWSQLQualifierValue.h"

#include "model/MWEntity.h"
#include "model/MWRelationship.h"
#include "plinth/BXMethod.h"

namespace {

// Attaches C++ functions to class objects under selector names, so that they can be called by
// name. MWRegisterSchemaOperations is the entry: it runs the two helpers for the qualifiers and
// then adds the entity questions itself. The functions do their work elsewhere; what is kept here
// is the pairing of names and functions.
void registerSQLQualifier() {
    BXClass* sqlQualifier = MWSQLQualifier::staticClass();
    sqlQualifier->addClassMethod(
        BXSelectorFromString("qualifierWithQualifierFormat:"),
        BXClassFunction(+[](const BXString* format) { MWSQLQualifier::qualifierWithQualifierFormat(format); }));
    sqlQualifier->addClassMethod(BXSelectorFromString("qualifierWithQualifierFormat:arguments:"),
                                 BXClassFunction(&MWSQLQualifier::qualifierWithQualifierFormat));
    // The selector differs from the C++ name, so a lambda forwards to sqlStringForSQLExpression.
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
    // The answer for a qualifier whose class registers no usesDistinct of its own.
    MWQualifier::staticClass()->addMethod("usesDistinct", BXFunction([](MWQualifier*) { return false; }));

    using internal::MWSQLQualifierValue;
    // The same selector as on the qualifier, so code that renders by name can send it to either.
    MWSQLQualifierValue::staticClass()->addMethod("valueForSQLExpression:",
                                                  BXMethod(&MWSQLQualifierValue::valueForSQLExpression));
}

void registerCompatibilityOperations() {
    BXClass* qualifier = MWQualifier::staticClass();
    // The three functions are free functions; these selectors are what ties them to MWQualifier.
    qualifier->addClassMethod(BXSelectorFromString("qualifierForEntity:primaryKey:"), BXClassFunction(&qualifierForEntity));
    qualifier->addClassMethod(BXSelectorFromString("qualifierForRow:relationship:"), BXClassFunction(&qualifierForRow));
    qualifier->addClassMethod(BXSelectorFromString("qualifierForObject:relationship:"), BXClassFunction(&qualifierForObject));
}

}  // namespace

void internal::MWRegisterSchemaOperations() {
    registerSQLQualifier();
    registerCompatibilityOperations();
    BXClass* entity = MWEntity::staticClass();
    // Inside the lambda the name means the free function, so both ways of calling share one body.
    // A class that registers its own answer is heard by callers by name, not by direct C++ calls.
    entity->addMethod("hasRealAttributes", BXFunction([](MWEntity* self) { return hasRealAttributes(self); }));
    entity->addMethod("hasSimplePrimaryKey", BXFunction([](MWEntity* self) { return hasSimplePrimaryKey(self); }));
}
