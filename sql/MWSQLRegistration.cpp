// MWSQLRegistration.cpp - what the SQL folder registers when the access layer loads.
#include "sql/internal/MWSQLRegistration.h"

#include "sql/MWQualifierRewriting.h"
#include "sql/MWQualifierSQLGeneration.h"
#include "sql/MWSQLExpression.h"
#include "sql/MWSQLExtras.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"

#include "control/MWQualifier.h"
#include "plinth/BXData.h"
#include "plinth/BXMethod.h"
#include "plinth/BXNumber.h"

// Puts the folder's free functions on the class objects of qualifiers, strings, numbers and data,
// so that code holding only an operation's name can reach them. Each entry is a lambda without
// captures that takes the receiver first and passes its arguments on to the function of the same
// name.
void internal::MWSQLRegister() {
    // Adaptors find the default expression class by its name. Attributes and definitions render
    // themselves through its operations by name (model/MWExpressionArray.h), which the Java
    // binding table registers.
    MWSQLExpression::staticClass();

    MWQualifier::staticClass()->addMethod("sqlStringForSQLExpression:",
                                          BXFunction([](MWQualifier* self, MWSQLExpression* expression) {
                                              return sqlStringForSQLExpression(self, expression);
                                          }));
    MWQualifier::staticClass()->addMethod("schemaBasedQualifierWithRootEntity:",
                                          BXFunction([](MWQualifier* self, MWEntity* entity) {
                                              return schemaBasedQualifierWithRootEntity(self, entity);
                                          }));
    // Two colons in the name, two arguments after the receiver: the entity comes first and the
    // path second, and the lambda's parameters must keep that order.
    MWQualifier::staticClass()->addMethod("qualifierMigratedFromEntity:relationshipPath:",
                                          BXFunction([](MWQualifier* self, MWEntity* entity, BXString* path) {
                                              return qualifierMigratedFromEntity(self, entity, path);
                                          }));

    // The static type of self picks the overload, so one name runs different code per class. A
    // string answers itself: O'Brien stays O'Brien, and a caller writing a literal must still
    // double the quote.
    BXString::staticClass()->addMethod("sqlString", BXFunction([](BXString* self) { return sqlString(self); }));
    BXNumber::staticClass()->addMethod("sqlString", BXFunction([](BXNumber* self) { return sqlString(self); }));
    BXData::staticClass()->addMethod("sqlString", BXFunction([](BXData* self) { return sqlString(self); }));
    BXData::staticClass()->addMethod("hexString", BXFunction([](BXData* self) { return hexString(self); }));
}
