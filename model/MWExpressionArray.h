// MWExpressionArray.h - the parsed form of a definition: text pieces, properties and paths.
//
// Derived attributes, flattened attributes and flattened relationships are defined by text;
// qualifiers given as SQL-like text are too. Parsed (MWEntity::_parseDescription), such text is
// an expression array of one of two kinds:
//   - a property path: first element a relationship, infix "."; relationships, the last possibly
//     an attribute (toDepartment.toLocation.city);
//   - a general expression: text pieces, attributes, property paths and values, rendered by
//     concatenation (salary * 12).
// Rendering (`valueForSQLExpression`) with an SQL expression hands attributes and whole property
// paths to the expression; without one it gives the definition's text back.
//
// The elements are the array's own (the class is a mutable array); prefix, infix and suffix are
// put around and between the rendered elements.
#ifndef MODEL_MWEXPRESSIONARRAY_H
#define MODEL_MWEXPRESSIONARRAY_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXString.h"

class MWACCESS_EXPORT MWExpressionArray : public BXMutableArray {
    BX_CLASS(MWExpressionArray, BXMutableArray)

    // Prefix, infix and suffix empty.
    MWExpressionArray();
    // Copies the three; any may be none, which renders as empty.
    MWExpressionArray(BXString* prefix, BXString* infix, BXString* suffix);
    MWExpressionArray* initWithPrefix(BXString* prefix, BXString* infix, BXString* suffix);
    // The elements of `array` (copies of them with `copyItems`).
    MWExpressionArray* initWithArray(const BXArray* array, bool copyItems);
    MWExpressionArray* initWithObjects(BXObject* const* objects, size_t count);
    MWExpressionArray* initWithCapacity(size_t capacity);
    // An empty property path: no prefix, infix ".", no suffix.
    static Ref<MWExpressionArray> propertyPath();

    BXString* prefix() const { return _prefix.get(); }
    BXString* infix() const { return _infix.get(); }
    BXString* suffix() const { return _suffix.get(); }
    void setPrefix(BXString* prefix);
    void setInfix(BXString* infix);
    void setSuffix(BXString* suffix);

    // True when the object is an element (the very object) or is referred to by a nested
    // expression array, searched depth first.
    bool referencesObject(const BXObject* object) const;
    // None for an empty array. With an expression, a property path is handed whole to the
    // expression's "sqlStringForAttributePath:". Otherwise the prefix, the non-empty renderings
    // of the elements with the infix between them, and the suffix; none when every element
    // renders empty.
    Ref<BXString> valueForSQLExpression(BXObject* expression) const;

    // Same prefix, infix and suffix; copies of the elements (attributes, relationships and
    // other objects that are not values answer themselves as their copy).
    Ref<BXObject> copy() const override;
    Ref<BXObject> mutableCopy() const override { return copy(); }

    // === For the other layers of the access layer (not for applications) =====================

    // Replaces the elements by those of `array`.
    void _setArray(const BXArray* array) { setArray(array); }

    // True when the elements are relationships, the last possibly another property. (A general
    // expression may also begin with a relationship, as in "toDepartment || lastName"; it is no path.)
    bool _isPropertyPath() const;

private:
    Ref<BXString> _prefix;
    Ref<BXString> _infix;
    Ref<BXString> _suffix;
};

// The text an element of an expression array contributes, with an SQL expression or none:
//   expression array    its own rendering (above)
//   attribute           with an expression, the expression's "sqlStringForAttribute:"; without,
//                       its definition when derived (in parentheses when the definition is an
//                       expression of several pieces, so that it keeps its meaning inside
//                       another expression), else its name
//   relationship        its name
//   entity              its external name
//   string              itself
//   number              an unsigned char by "%u", a char or boolean by "%d", others their text
//   MWNull              "NULL"
//   any other object    what its class registers as "valueForSQLExpression:", else its
//                       "stringValue" when it answers that, else none
// Registered for calls by name as "valueForSQLExpression:" on every object.
MWACCESS_EXPORT Ref<BXString> MWValueForSQLExpression(const BXObject* element, BXObject* expression);

#endif
