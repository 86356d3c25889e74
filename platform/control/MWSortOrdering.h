// MWSortOrdering.h - one key of a sort: a key path and the comparison that orders its values.
//
// A sort ordering names a key path and a comparison selector. The four standard comparisons are
// operations on every object, registered for calls by name:
//
//   compareAscending:                  by `compare`, nulls first
//   compareDescending:                 the reverse, nulls last
//   compareCaseInsensitiveAscending:   strings in upper case, as upper(column) orders them
//   compareCaseInsensitiveDescending:  the reverse
//
// Null (none or MWNull) is the smallest value, as SQLite orders NULL for "asc" and "desc"; a
// database that orders NULL as the largest value (PostgreSQL's default) sorts nulls the other
// way unless its SQL says where they go. Any other one-argument selector that answers a
// comparison result may be used too; it is sent by name to the first value.
//
// Sorting an array by an array of orderings is an operation added to arrays
// (`sortedArrayUsingKeyOrderArray`, `sortUsingKeyOrderArray`): the first ordering decides, later
// ones break ties, and the sort is stable, so equal elements keep their order.
#ifndef CONTROL_MWSORTORDERING_H
#define CONTROL_MWSORTORDERING_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

#include <string_view>

class BXArray;
class BXMutableArray;
class BXString;

class MWCONTROL_EXPORT MWSortOrdering : public BXObject {
    BX_CLASS(MWSortOrdering, BXObject)

    MWSortOrdering() = default;
    // Raises BXInvalidArgumentException without key or selector.
    MWSortOrdering* initWithKey(const BXString* key, BXSelector selector);
    static Ref<MWSortOrdering> sortOrderingWithKey(const BXString* key, BXSelector selector);
    static Ref<MWSortOrdering> sortOrderingWithKey(std::string_view key, BXSelector selector);
    // By one of the standard comparisons: compareAscending: or compareDescending:, or their
    // case-insensitive forms when `caseInsensitive` is set.
    static Ref<MWSortOrdering> ascendingByKey(std::string_view key, bool caseInsensitive = false);
    static Ref<MWSortOrdering> descendingByKey(std::string_view key, bool caseInsensitive = false);

    BXString* key() const { return _key.get(); }
    BXSelector selector() const { return _selector; }

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    // "(name, compareAscending:)"
    Ref<BXString> description() const override;

private:
    Ref<BXString> _key;
    BXSelector _selector;
};

// The standard comparisons, as operations on any value (`self` compared with `other`).
MWCONTROL_EXPORT BXComparisonResult compareAscending(BXObject* self, BXObject* other);
MWCONTROL_EXPORT BXComparisonResult compareDescending(BXObject* self, BXObject* other);
MWCONTROL_EXPORT BXComparisonResult compareCaseInsensitiveAscending(BXObject* self, BXObject* other);
MWCONTROL_EXPORT BXComparisonResult compareCaseInsensitiveDescending(BXObject* self, BXObject* other);

// Operations added to arrays. `sortOrderings` holds MWSortOrdering objects (none or empty: the
// order stays as it is). Values are read with valueForKeyPath.
MWCONTROL_EXPORT Ref<BXArray> sortedArrayUsingKeyOrderArray(const BXArray* array, const BXArray* sortOrderings);
MWCONTROL_EXPORT void sortUsingKeyOrderArray(BXMutableArray* array, const BXArray* sortOrderings);

#endif
