// MWAdaptorRowLayout.h - how an adaptor channel turns fetched column values into a row.
//
// A concrete channel fetches one value per column, in the order of the attributes it selected,
// and asks its channel to make the row (MWAdaptorChannel::dictionaryWithObjects). The row layout
// is worked out once per attribute list and kept by the channel for as long as the list stays
// the same, so that making each row is only filling it:
//
// - the list is the entity's own fetch list, or its names are the entity's adaptor-row keys in
//   that order: the row is a known-key dictionary of the entity's adaptor-row layout, made with
//   all its values at once (one allocation, no key hashed);
// - every name of the list is an adaptor-row key of the entity of its first attribute, in
//   another order or a subset: a known-key dictionary of that layout, each value set in the
//   slot worked out in advance (one allocation, no key hashed);
// - otherwise (attributes of a stored procedure, derived or custom columns, names the layout
//   lacks, a name listed twice): a plain mutable dictionary keyed by the attribute names, so
//   that no value is dropped or lands under a key of another column.
//
// Values that are none leave no entry. An empty list gives an empty row.
#ifndef ADAPTOR_INTERNAL_MWADAPTORROWLAYOUT_H
#define ADAPTOR_INTERNAL_MWADAPTORROWLAYOUT_H

#ifndef MW_INSIDE_MWACCESS
#error "adaptor/internal/MWAdaptorRowLayout.h is internal to MWAccess"
#endif

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXObject.h"

#include <span>
#include <vector>

namespace internal {

class MWKnownKeyDictionaryInitializer;
class MWRowValues;

class MWAdaptorRowLayout : public BXObject {
    BX_CLASS(MWAdaptorRowLayout, BXObject)

    // The layout of rows keyed by `attributes` (an array of MWAttribute; none or empty for an
    // empty row).
    explicit MWAdaptorRowLayout(BXArray* attributes);
    ~MWAdaptorRowLayout() override;

    // The attribute list the layout was made for; a channel reuses the layout while it is given
    // this very array.
    BXArray* attributes() const { return _attributes.get(); }
    // Whether rows are known-key dictionaries of the entity's adaptor-row layout.
    bool isKnownKeyLayout() const { return _initializer.get() != nullptr; }

    // A new row holding `objects`, one per attribute in attribute order. Raises
    // BXInvalidArgumentException when the number of values differs from the number of
    // attributes.
    Ref<BXMutableDictionary> rowWithObjects(std::span<BXObject* const> objects) const;
    // The same from values kept in place (control/MWRowValues.h), which a known-key row keeps
    // as they are; a plain row gets their objects.
    Ref<BXMutableDictionary> rowWithValues(MWRowValues& values) const;

private:
    // Takes the entity's adaptor-row layout when every name has a slot of its own in it.
    void placeInEntityLayout();

    Ref<BXArray> _attributes;
    // The entity's adaptor-row layout, or none for plain rows.
    Ref<MWKnownKeyDictionaryInitializer> _initializer;
    // With a layout: the slot of each attribute, or empty when the attributes are the layout's
    // keys in order. Without one: unused.
    std::vector<size_t> _slots;
};

}  // namespace internal

#endif
