// MWExpressionArray.h - the parsed form of a definition: text pieces, properties and paths.
//
// Derived attributes, flattened attributes and flattened relationships are defined by text.
// Parsed, a definition is an expression array: a property path (first element a relationship,
// infix "."; relationships, the last possibly an attribute) or a general expression (text
// pieces, attributes, property paths and values, rendered by concatenation). Rendering without an
// SQL expression gives the definition's text back.
#ifndef MODEL_MWEXPRESSIONARRAY_H
#define MODEL_MWEXPRESSIONARRAY_H

#include "plinth/BXArray.h"
#include "plinth/BXString.h"

class MWExpressionArray : public BXMutableArray {
    BX_CLASS(MWExpressionArray, BXMutableArray)

    MWExpressionArray() = default;
    // Any of the three may be none, which renders as empty.
    MWExpressionArray(BXString* prefix, BXString* infix, BXString* suffix);
    static Ref<MWExpressionArray> propertyPath() { return make<MWExpressionArray>(nullptr, BXStr("."), nullptr); }

    BXString* prefix() const { return _prefix.get(); }
    BXString* infix() const { return _infix.get(); }
    BXString* suffix() const { return _suffix.get(); }
    void setPrefix(BXString* prefix);
    void setInfix(BXString* infix);
    void setSuffix(BXString* suffix);

    // True when the object is an element or is referred to by a nested expression array.
    bool referencesObject(const BXObject* object) const;
    // The elements rendered with the expression and joined by the infix between prefix and
    // suffix; none when the array is empty or every element renders empty.
    Ref<BXString> valueForSQLExpression(BXObject* expression) const;
    bool _isPropertyPath() const;

    // Same prefix, infix and suffix; the elements themselves.
    Ref<BXObject> copy() const override;
    Ref<BXObject> mutableCopy() const override { return copy(); }

private:
    Ref<BXString> _prefix;
    Ref<BXString> _infix;
    Ref<BXString> _suffix;
};

// The text an element of a definition contributes (see MWExpressionArray::valueForSQLExpression).
Ref<BXString> MWValueForSQLExpression(const BXObject* element, BXObject* expression);

#endif
