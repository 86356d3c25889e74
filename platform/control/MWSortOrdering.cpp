// MWSortOrdering.cpp - sort orderings, the standard comparisons and sorting arrays by orderings.
#include "control/MWSortOrdering.h"

#include "control/MWKeyValueCoding.h"
#include "control/MWNull.h"
#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXString.h"

#include <algorithm>
#include <numeric>
#include <vector>

// Builds sort orderings, supplies the four standard comparisons and sorts arrays by a list of
// orderings. A sort first turns each ordering into a comparison kind and a key path, then reads
// the values of all elements into one flat table, and only then compares, so key paths are not
// read again during the sort. The comparisons work on a list of indexes, from which a new array is
// built at the end. The in-place form sorts through the same function and then replaces the
// contents.
BX_DEFINE_CLASS(MWSortOrdering, BXObject)

MWSortOrdering* MWSortOrdering::initWithKey(const BXString* key, BXSelector selector) {
    // Both arguments are checked before a field is set, so a failing call leaves the ordering as
    // it was.
    if (!key || !selector)
        BXException::raise(BXInvalidArgumentException, "a sort ordering needs a key and a selector");
    // isEqual and hash read the key, so the ordering keeps its own copy instead of the caller's
    // string, which might be changed later.
    _key = BXCast<BXString>(key->copy());
    _selector = selector;
    return this;
}

Ref<MWSortOrdering> MWSortOrdering::sortOrderingWithKey(const BXString* key, BXSelector selector) {
    auto ordering = make<MWSortOrdering>();
    // The answer is the object that `ordering` already owns, so it can be ignored.
    ordering->initWithKey(key, selector);
    return ordering;
}

Ref<MWSortOrdering> MWSortOrdering::sortOrderingWithKey(std::string_view key, BXSelector selector) {
    return sortOrderingWithKey(BXStr(key), selector);
}

Ref<MWSortOrdering> MWSortOrdering::ascendingByKey(std::string_view key, bool caseInsensitive) {
    return sortOrderingWithKey(key, BXSelectorFromString(caseInsensitive ? "compareCaseInsensitiveAscending:"
                                                                         : "compareAscending:"));
}

Ref<MWSortOrdering> MWSortOrdering::descendingByKey(std::string_view key, bool caseInsensitive) {
    return sortOrderingWithKey(key, BXSelectorFromString(caseInsensitive ? "compareCaseInsensitiveDescending:"
                                                                         : "compareDescending:"));
}

bool MWSortOrdering::isEqual(const BXObject* other) const {
    auto o = BXCast<const MWSortOrdering>(other);
    // Two orderings on the same key with different selectors are unequal, so ascending and
    // descending by one key stay distinct.
    return o && o->_selector == _selector && BXEqualObjects(o->_key, _key);
}

// Mixes the same two fields that isEqual compares, so equal orderings hash alike. An ordering that
// was made but not yet initialised has no key, which counts as 0.
size_t MWSortOrdering::hash() const { return (_key ? _key->hash() : 0) * 31 + _selector.hash(); }

Ref<BXString> MWSortOrdering::description() const {
    return BXString::stringWithFormat("(%@, %s)", _key, _selector);
}

// ---- comparisons

namespace {

enum class ComparisonKind : unsigned char { Ascending, Descending, CaseInsensitiveAscending, CaseInsensitiveDescending, Other };

// The whole name must match, colon included; anything else is sent by name. The sort asks once per
// ordering, which keeps these string comparisons out of the inner loop.
ComparisonKind comparisonKindOfSelector(BXSelector selector) {
    const std::string& name = selector.name();
    if (name == "compareAscending:") return ComparisonKind::Ascending;
    if (name == "compareDescending:") return ComparisonKind::Descending;
    if (name == "compareCaseInsensitiveAscending:") return ComparisonKind::CaseInsensitiveAscending;
    if (name == "compareCaseInsensitiveDescending:") return ComparisonKind::CaseInsensitiveDescending;
    return ComparisonKind::Other;
}

// Relies on ascending and descending being each other's negative and on same being 0.
BXComparisonResult reversed(BXComparisonResult r) { return static_cast<BXComparisonResult>(-static_cast<int>(r)); }

// Null is smaller than every value and equal to itself.
BXComparisonResult orderNullsFirst(const BXObject* a, const BXObject* b) {
    bool aNull = MWIsNull(a), bNull = MWIsNull(b);
    // With a none and b 5 this answers ascending, the other way round descending. Past this line
    // neither side is null, so `a` can be sent compare.
    if (aNull || bNull) return aNull == bNull ? BXOrderedSame : aNull ? BXOrderedAscending : BXOrderedDescending;
    return a->compare(b);
}

// Strings in upper case for the case-insensitive comparisons; other values as they are.
Ref<BXObject> caseFolded(BXObject* value) {
    if (auto string = BXCast<BXString>(value)) return string->uppercaseString();
    return Ref<BXObject>(value);
}

// Nulls get no special order here: the sort passes MWNull for a missing value, and the selector is
// sent to that object like to any other.
BXComparisonResult compareBySelector(BXObject* a, BXObject* b, BXSelector selector) {
    Ref<BXObject> answer = a->performSelector(selector, {b});
    auto number = BXCast<BXNumber>(answer);
    if (!number)
        BXException::raise(BXInvalidArgumentException, "comparison \"%s\" answered no comparison result", selector);
    long long r = number->longLongValue();
    // Only the sign counts: an answer of 7 is descending, -3 is ascending.
    return r < 0 ? BXOrderedAscending : r > 0 ? BXOrderedDescending : BXOrderedSame;
}

// One ordering, with the values of every element read once.
struct SortKey {
    ComparisonKind kind;
    // Sent only when kind is Other.
    BXSelector selector;
};

}  // namespace

BXComparisonResult compareAscending(BXObject* self, BXObject* other) { return orderNullsFirst(self, other); }

// Reversing the result also moves nulls to the end.
BXComparisonResult compareDescending(BXObject* self, BXObject* other) { return reversed(orderNullsFirst(self, other)); }

BXComparisonResult compareCaseInsensitiveAscending(BXObject* self, BXObject* other) {
    // The folded values are temporaries that live until the whole expression is done, so they
    // outlast the comparison.
    return orderNullsFirst(caseFolded(self), caseFolded(other));
}

BXComparisonResult compareCaseInsensitiveDescending(BXObject* self, BXObject* other) {
    return reversed(compareCaseInsensitiveAscending(self, other));
}

// ---- sorting arrays

Ref<BXArray> sortedArrayUsingKeyOrderArray(const BXArray* array, const BXArray* sortOrderings) {
    if (!array) return BXArray::array();
    size_t count = array->count();
    std::vector<SortKey> keys;
    std::vector<Ref<BXString>> paths;
    if (sortOrderings)
        for (const Ref<BXObject>& o : *sortOrderings) {
            auto ordering = BXCast<MWSortOrdering>(o);
            if (!ordering)
                BXException::raise(BXInvalidArgumentException, "the ordering array holds an object of class \"%s\"",
                                   o->className());
            keys.push_back({comparisonKindOfSelector(ordering->selector()), ordering->selector()});
            // Kept in step with `keys`: paths[k] belongs to keys[k].
            paths.push_back(Ref<BXString>(ordering->key()));
        }
    // Stands after the loop, so a wrong object among the orderings raises even when there is
    // nothing to sort.
    if (keys.empty() || count < 2) return BXArray::arrayWithArray(array);

    // values[i * keys + k]: the value of ordering k for element i, never none.
    std::vector<Ref<BXObject>> values;
    // With 3 elements and 2 orderings there are 6 slots, and ordering 1 of element 2 sits at 2 * 2
    // + 1 = 5.
    values.reserve(count * keys.size());
    for (const Ref<BXObject>& element : *array)
        for (size_t k = 0; k < keys.size(); ++k) {
            Ref<BXObject> value = valueForKeyPath(element, paths[k]);
            // A none would break compareBySelector, which calls a method on its first value.
            if (!value) value = MWNull::null();
            // Folding once here spares upper-casing in each comparison, and is why compareKey
            // treats both ascending kinds alike.
            if (keys[k].kind == ComparisonKind::CaseInsensitiveAscending ||
                keys[k].kind == ComparisonKind::CaseInsensitiveDescending)
                value = caseFolded(value);
            values.push_back(std::move(value));
        }

    auto compareKey = [&](size_t k, BXObject* a, BXObject* b) {
        switch (keys[k].kind) {
        case ComparisonKind::Ascending:
        case ComparisonKind::CaseInsensitiveAscending: return orderNullsFirst(a, b);
        case ComparisonKind::Descending:
        case ComparisonKind::CaseInsensitiveDescending: return reversed(orderNullsFirst(a, b));
        case ComparisonKind::Other: break;
        }
        return compareBySelector(a, b, keys[k].selector);
    };
    // Sorting indexes leaves `array` untouched, also when a comparison raises midway. Values 30,
    // 20, 30 in ascending order give the indexes 1, 0, 2.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
        for (size_t k = 0; k < keys.size(); ++k) {
            BXComparisonResult r = compareKey(k, values[i * keys.size() + k], values[j * keys.size() + k]);
            // The first ordering that tells the two apart decides; later ones are looked at only
            // on a tie.
            if (r != BXOrderedSame) return r == BXOrderedAscending;
        }
        // Equal elements must answer false both ways, as std::stable_sort requires; it then keeps
        // them in their old order. A custom selector has to be just as consistent.
        return false;
    });
    BXArray::Storage sorted;
    sorted.reserve(count);
    for (size_t i : order) sorted.push_back(array->storage()[i]);
    return make<BXArray>(std::move(sorted));
}

void sortUsingKeyOrderArray(BXMutableArray* array, const BXArray* sortOrderings) {
    if (!array) return;
    // The sort is complete before the array is changed, so an exception from a key path or
    // comparison leaves the contents as they were.
    Ref<BXArray> sorted = sortedArrayUsingKeyOrderArray(array, sortOrderings);
    array->setArray(sorted);
}
