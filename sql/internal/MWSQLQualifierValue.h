// MWSQLQualifierValue.h - a value that a qualifier given as SQL-like text compares with.
//
// The arguments of such a qualifier's format ("name = %@") never become SQL text: the parser
// keeps each as one of these elements (MWEntity::_parseDescription with a value-element
// function), and the element renders through the SQL expression's `sqlStringForValue` as the
// value of the property named before it, so that the expression binds it or writes a safe
// literal of its own syntax. Without an expression (descriptions, tools) it shows the literal
// the parser made.
#ifndef SQL_INTERNAL_MWSQLQUALIFIERVALUE_H
#define SQL_INTERNAL_MWSQLQUALIFIERVALUE_H

#ifndef MW_INSIDE_MWACCESS
#error "sql/internal/MWSQLQualifierValue.h is internal to MWAccess"
#endif

#include "plinth/BXString.h"

namespace internal {

class MWSQLQualifierValue : public BXObject {
    BX_CLASS(MWSQLQualifierValue, BXObject)

    MWSQLQualifierValue() = default;
    // The value, its literal text (none for an object without text) and the key path of the
    // property it is compared with (none when the text names none before it).
    MWSQLQualifierValue(BXObject* value, BXString* literal, BXString* keyPath);
    // The element for the parser (an MWEntity::MWFormatValueElementFunction).
    static Ref<BXObject> elementForValue(BXObject* value, BXString* literal, BXString* keyPath);

    BXObject* value() const { return _value.get(); }
    BXString* keyPath() const { return _keyPath.get(); }

    // With an MWSQLExpression, its `sqlStringForValue` of the value for the key path; else the
    // literal. Registered for calls by name as "valueForSQLExpression:".
    Ref<BXString> valueForSQLExpression(BXObject* expression) const;
    // The literal.
    Ref<BXString> description() const override;

private:
    Ref<BXObject> _value;
    Ref<BXString> _literal;
    Ref<BXString> _keyPath;
};

}  // namespace internal

#endif
