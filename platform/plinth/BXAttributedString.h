// BXAttributedString.h - text with attributes: a string and one dictionary of attributes for the
// whole of it (fonts, colours and the like, which only a user interface reads; this library keeps
// and compares them). Immutable once initialised; archivable.
#ifndef PLINTH_BXATTRIBUTEDSTRING_H
#define PLINTH_BXATTRIBUTEDSTRING_H

#include "plinth/BXArchiver.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"
#include "plinth/PlinthExport.h"

class PLINTH_EXPORT BXAttributedString : public BXObject, public BXCoding {
    BX_CLASS(BXAttributedString, BXObject)

    BXAttributedString() = default;
    // Raises BXInvalidArgumentException for no string.
    BXAttributedString* initWithString(BXString* string);
    BXAttributedString* initWithString(BXString* string, BXDictionary* attributes);
    BXAttributedString* initWithAttributedString(BXAttributedString* other);

    BXString* string() const noexcept { return _string.get(); }
    // The attributes (an empty dictionary when none were given).
    BXDictionary* attributes() const noexcept { return _attributes.get(); }
    size_t length() const { return _string ? _string->length() : 0; }

    bool isEqualToAttributedString(const BXAttributedString* other) const;
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    Ref<BXString> description() const override;

    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    Ref<BXString> _string = BXString::string();
    Ref<BXDictionary> _attributes = BXDictionary::dictionary();
};

#endif
