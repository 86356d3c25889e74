// BXFormatter.h - the common base of formatters: values to text and text to values.
//
// A formatter turns a value into the text shown for it and reads such text back. Class
// descriptions hand out formatters for attributes (numbers, decimal numbers, calendar dates),
// and user interfaces and the Java classes use them for editing. Reading never raises for bad
// text: it answers false with a message for people, in the style of our other messages.
#ifndef PLINTH_BXFORMATTER_H
#define PLINTH_BXFORMATTER_H

#include "plinth/BXAttributedString.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"
#include "plinth/PlinthExport.h"

class PLINTH_EXPORT BXFormatter : public BXObject {
    BX_CLASS(BXFormatter, BXObject)

    // The text for a value; none for a value of a kind the formatter does not show.
    virtual Ref<BXString> stringForObjectValue(const BXObject* value) const = 0;
    // The text to edit a value with; the displayed text unless a formatter says otherwise.
    virtual Ref<BXString> editingStringForObjectValue(const BXObject* value) const { return stringForObjectValue(value); }
    // Reads `string`. On success stores the value (none for empty text) in `*value` and answers
    // true; otherwise stores a message in `*errorDescription` and answers false. Either pointer
    // may be none.
    virtual bool getObjectValue(Ref<BXObject>* value, const BXString* string, Ref<BXString>* errorDescription) const = 0;
    // The text for a value with attributes: the displayed text with `defaultAttributes`, unless a
    // formatter says otherwise; none where the text is none.
    virtual Ref<BXAttributedString> attributedStringForObjectValue(const BXObject* value, BXDictionary* defaultAttributes) const;

protected:
    // Stores a failure's message and answers false.
    static bool fail(Ref<BXString>* errorDescription, Ref<BXString> message);
};

#endif
