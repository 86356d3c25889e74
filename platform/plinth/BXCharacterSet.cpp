// BXCharacterSet.cpp - sets of Unicode code points and their mutable form.
#include "plinth/BXCharacterSet.h"

#include "plinth/internal/BXUTF8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>

// Holds sets of Unicode code points as sorted inclusive ranges and does its set algebra on whole
// range lists. Helpers turn text, single ranges and ICU's general categories into such lists, then
// sort and merge them into the one form that equality, hashing and binary search rely on.
// Intersection, subset tests and removal are built from union and complement. The standard sets
// are made on first request and shared afterwards, while edits to a mutable set compute a new list
// and assign it.
BX_DEFINE_CLASS(BXCharacterSet, BXObject)
BX_DEFINE_CLASS(BXMutableCharacterSet, BXCharacterSet)

namespace {

using Ranges = BXCharacterSet::Ranges;

// Sorts ranges and merges those that overlap or touch.
Ranges normalized(Ranges ranges) {
    // Pairs sort by start and then by end, so a range can only overlap or touch the last one
    // merged.
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& r : ranges) {
        // A reversed range holds no code points and is dropped.
        if (r.first > r.second) continue;
        // The + 1 joins neighbours as well: 41-4F and 50-5A become 41-5A. The maximum matters when
        // a range lies inside the one before it; 41-5A followed by 43-45 must still end at 5A.
        if (!merged.empty() && r.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, r.second);
        else merged.push_back(r);
    }
    return merged;
}

// Collects the gaps between ranges, so the input must already be sorted and disjoint. The single
// range 41-5A gives 0-40 and 5B-10FFFF; an empty list gives the whole code space.
Ranges complement(const Ranges& ranges) {
    Ranges out;
    char32_t next = 0;
    for (const auto& r : ranges) {
        if (r.first > next) out.emplace_back(next, r.first - 1);
        next = r.second + 1;
    }
    // After a range that ends at U+10FFFF, next is 0x110000 and no tail is added.
    if (next <= BXCharacterSet::MaximumCharacter) out.emplace_back(next, BXCharacterSet::MaximumCharacter);
    return out;
}

Ranges unite(const Ranges& a, const Ranges& b) {
    Ranges all = a;
    all.insert(all.end(), b.begin(), b.end());
    return normalized(std::move(all));
}

// By De Morgan's law, what both sets hold is whatever lies outside the union of their complements.
Ranges intersect(const Ranges& a, const Ranges& b) { return complement(unite(complement(a), complement(b))); }

Ranges rangesOfString(std::string_view utf8) {
    Ranges ranges;
    for (size_t i = 0; i < utf8.size();) {
        // The decoder moves i past the bytes it reads, which is why the loop header has no
        // increment. Repeated characters collapse in the merge: "abca" ends as the single range
        // 61-63.
        char32_t c = internal::BXDecodeUTF8(utf8, i);
        ranges.emplace_back(c, c);
    }
    return normalized(std::move(ranges));
}

Ranges rangesOfRange(BXRange range) {
    // An empty range must leave here: with location 0, the subtraction below would wrap round and
    // select every code point.
    if (range.length == 0 || range.location > BXCharacterSet::MaximumCharacter) return {};
    size_t last = std::min<size_t>(range.location + range.length - 1, BXCharacterSet::MaximumCharacter);
    return {{static_cast<char32_t>(range.location), static_cast<char32_t>(last)}};
}

// The code points whose general category is in `mask`, plus `extra` ranges.
Ranges rangesOfCategories(uint32_t mask, Ranges extra = {}) {
    struct Collect {
        uint32_t mask;
        Ranges* ranges;
    } collect{mask, &extra};
    // ICU reports runs of code points that share one category, with an exclusive limit, hence
    // limit - 1. The matches are appended to extra, and the final merge joins neighbouring runs of
    // different categories.
    u_enumCharTypes(
        [](const void* context, UChar32 start, UChar32 limit, UCharCategory type) -> UBool {
            auto* c = static_cast<const Collect*>(context);
            if (U_MASK(type) & c->mask) c->ranges->emplace_back(static_cast<char32_t>(start), static_cast<char32_t>(limit - 1));
            return true;
        },
        &collect);
    return normalized(std::move(extra));
}

// The standard sets are shared and live until the process ends.
Ref<BXCharacterSet> shared(BXCharacterSet* set) { return Ref<BXCharacterSet>(set); }
BXCharacterSet* immortal(Ranges ranges) { return BXKeepForProcess(make<BXCharacterSet>(std::move(ranges))); }

}  // namespace

BXCharacterSet::BXCharacterSet(Ranges ranges) : _ranges(normalized(std::move(ranges))) {}

Ref<BXCharacterSet> BXCharacterSet::whitespaceCharacterSet() {
    // The function-local static is initialised once, on the first call, even when several threads
    // arrive together.
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_ZS_MASK, {{0x09, 0x09}}));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::whitespaceAndNewlineCharacterSet() {
    // Tab, the line controls and U+0085 have category Cc, so the Z mask misses them and they are
    // listed by hand.
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_Z_MASK, {{0x09, 0x0D}, {0x85, 0x85}}));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::newlineCharacterSet() {
    static BXCharacterSet* const set = immortal({{0x0A, 0x0D}, {0x85, 0x85}, {0x2028, 0x2029}});
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::decimalDigitCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_ND_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::letterCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_L_MASK | U_GC_M_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::alphanumericCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::uppercaseLetterCharacterSet() {
    // Titlecase letters (Lt) count as upper case here and also form the capitalized set on their
    // own.
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_LU_MASK | U_GC_LT_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::lowercaseLetterCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_LL_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::capitalizedLetterCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_LT_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::punctuationCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_P_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::symbolCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_S_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::controlCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_CC_MASK | U_GC_CF_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::nonBaseCharacterSet() {
    static BXCharacterSet* const set = immortal(rangesOfCategories(U_GC_M_MASK));
    return shared(set);
}

Ref<BXCharacterSet> BXCharacterSet::characterSetWithCharactersInString(std::string_view utf8) {
    return make<BXCharacterSet>(rangesOfString(utf8));
}

Ref<BXCharacterSet> BXCharacterSet::characterSetWithCharactersInString(const BXString* string) {
    // No string gives the empty set.
    return characterSetWithCharactersInString(string ? string->view() : std::string_view());
}

Ref<BXCharacterSet> BXCharacterSet::characterSetWithRange(BXRange range) { return make<BXCharacterSet>(rangesOfRange(range)); }

bool BXCharacterSet::characterIsMember(char32_t character) const {
    // The first range that ends at or after the character holds it, if any does.
    auto it = std::lower_bound(_ranges.begin(), _ranges.end(), character,
                               [](const std::pair<char32_t, char32_t>& r, char32_t c) { return r.second < c; });
    // With ranges 41-5A and 61-7A, both 5F and 62 find the second range; 5F is rejected because
    // that range starts after it.
    return it != _ranges.end() && it->first <= character;
}

bool BXCharacterSet::isSupersetOfSet(const BXCharacterSet* other) const {
    // Comparing the lists directly works because both are in merged form. The empty set is a
    // subset of any set; a null argument answers false.
    return other && intersect(_ranges, other->_ranges) == other->_ranges;
}

Ref<BXCharacterSet> BXCharacterSet::invertedSet() const { return make<BXCharacterSet>(complement(_ranges)); }

bool BXCharacterSet::isEqual(const BXObject* other) const {
    if (this == other) return true;
    auto set = BXCast<const BXCharacterSet>(other);
    return set && set->_ranges == _ranges;
}

size_t BXCharacterSet::hash() const {
    size_t h = _ranges.size();
    // A code point fits in 21 bits, so the shift keeps the start and end of a range from
    // overlapping. A mutable set's hash changes when its ranges do.
    for (const auto& r : _ranges) h = h * 1000003 ^ (static_cast<size_t>(r.first) << 21 | r.second);
    return h;
}

Ref<BXString> BXCharacterSet::description() const {
    // Ranges as hexadecimal code points: "<BXCharacterSet 0041-005A 0061-007A>"
    std::string text = "<" + className();
    char buffer[32];
    for (const auto& r : _ranges) {
        if (r.first == r.second) std::snprintf(buffer, sizeof buffer, " %04X", static_cast<unsigned>(r.first));
        else std::snprintf(buffer, sizeof buffer, " %04X-%04X", static_cast<unsigned>(r.first), static_cast<unsigned>(r.second));
        text += buffer;
    }
    return make<BXString>(text + ">");
}

// An immutable set can stand for its own copy; the mutable class overrides this.
Ref<BXObject> BXCharacterSet::copy() const { return Ref<BXObject>(const_cast<BXCharacterSet*>(this)); }

Ref<BXObject> BXCharacterSet::mutableCopy() const { return make<BXMutableCharacterSet>(_ranges); }

void BXMutableCharacterSet::addCharactersInRange(BXRange range) { _ranges = unite(_ranges, rangesOfRange(range)); }

void BXMutableCharacterSet::removeCharactersInRange(BXRange range) {
    // Removing an empty range intersects with the whole code space and so changes nothing.
    _ranges = intersect(_ranges, complement(rangesOfRange(range)));
}

void BXMutableCharacterSet::addCharactersInString(std::string_view utf8) { _ranges = unite(_ranges, rangesOfString(utf8)); }

void BXMutableCharacterSet::removeCharactersInString(std::string_view utf8) {
    _ranges = intersect(_ranges, complement(rangesOfString(utf8)));
}

void BXMutableCharacterSet::formUnionWithCharacterSet(const BXCharacterSet* other) {
    if (other) _ranges = unite(_ranges, other->ranges());
}

void BXMutableCharacterSet::formIntersectionWithCharacterSet(const BXCharacterSet* other) {
    // A null set counts as empty here and clears the receiver, whereas a union with null leaves it
    // unchanged.
    _ranges = other ? intersect(_ranges, other->ranges()) : Ranges();
}

void BXMutableCharacterSet::invert() { _ranges = complement(_ranges); }

// The copy is an immutable snapshot with its own ranges, so later edits to the receiver do not
// reach it.
Ref<BXObject> BXMutableCharacterSet::copy() const { return make<BXCharacterSet>(_ranges); }
