// BXCharacterSet.h - sets of Unicode code points and their mutable form.
//
// Scanners, formatters and string operations ask whether a character belongs to a set. A set
// holds sorted, disjoint ranges of code points (U+0000 to U+10FFFF), so the large standard sets
// (letters, digits of every script) cost a few thousand ranges and membership is a binary
// search. The standard sets follow the Unicode general categories, taken from ICU:
//
//   whitespace              Zs and U+0009 (tab)
//   whitespace and newline  Zs, Zl, Zp, U+0009 to U+000D and U+0085
//   newline                 U+000A to U+000D, U+0085, U+2028, U+2029
//   decimal digits          Nd
//   letters                 L and M (letters with their combining marks)
//   alphanumerics           L, M and N
//   upper case letters      Lu and Lt; lower case letters Ll; capitalized letters Lt
//   punctuation             P; symbols S; control characters Cc and Cf; non-base characters M
#ifndef PLINTH_BXCHARACTERSET_H
#define PLINTH_BXCHARACTERSET_H

#include "plinth/BXObject.h"
#include "plinth/BXString.h"
#include "plinth/PlinthExport.h"

#include <string_view>
#include <utility>
#include <vector>

class PLINTH_EXPORT BXCharacterSet : public BXObject {
    BX_CLASS(BXCharacterSet, BXObject)

    static constexpr char32_t MaximumCharacter = 0x10FFFF;
    // Inclusive ranges of code points.
    using Ranges = std::vector<std::pair<char32_t, char32_t>>;

    // The empty set.
    BXCharacterSet() = default;
    explicit BXCharacterSet(Ranges ranges);

    // Shared standard sets (see the table above).
    static Ref<BXCharacterSet> whitespaceCharacterSet();
    static Ref<BXCharacterSet> whitespaceAndNewlineCharacterSet();
    static Ref<BXCharacterSet> newlineCharacterSet();
    static Ref<BXCharacterSet> decimalDigitCharacterSet();
    static Ref<BXCharacterSet> letterCharacterSet();
    static Ref<BXCharacterSet> alphanumericCharacterSet();
    static Ref<BXCharacterSet> uppercaseLetterCharacterSet();
    static Ref<BXCharacterSet> lowercaseLetterCharacterSet();
    static Ref<BXCharacterSet> capitalizedLetterCharacterSet();
    static Ref<BXCharacterSet> punctuationCharacterSet();
    static Ref<BXCharacterSet> symbolCharacterSet();
    static Ref<BXCharacterSet> controlCharacterSet();
    static Ref<BXCharacterSet> nonBaseCharacterSet();

    // The characters of a string.
    static Ref<BXCharacterSet> characterSetWithCharactersInString(std::string_view utf8);
    static Ref<BXCharacterSet> characterSetWithCharactersInString(const BXString* string);
    // Code points from range.location to range.end() - 1, cut at U+10FFFF.
    static Ref<BXCharacterSet> characterSetWithRange(BXRange range);

    bool characterIsMember(char32_t character) const;
    bool isEmpty() const noexcept { return _ranges.empty(); }
    bool isSupersetOfSet(const BXCharacterSet* other) const;
    // Every code point that is not in the set.
    Ref<BXCharacterSet> invertedSet() const;
    const Ranges& ranges() const noexcept { return _ranges; }

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    Ref<BXString> description() const override;
    [[nodiscard]] Ref<BXObject> copy() const override;
    [[nodiscard]] Ref<BXObject> mutableCopy() const override;

protected:
    Ranges _ranges;  // sorted, disjoint and not touching
};

class PLINTH_EXPORT BXMutableCharacterSet : public BXCharacterSet {
    BX_CLASS(BXMutableCharacterSet, BXCharacterSet)

    using BXCharacterSet::BXCharacterSet;

    void addCharactersInRange(BXRange range);
    void removeCharactersInRange(BXRange range);
    void addCharactersInString(std::string_view utf8);
    void removeCharactersInString(std::string_view utf8);
    void formUnionWithCharacterSet(const BXCharacterSet* other);
    void formIntersectionWithCharacterSet(const BXCharacterSet* other);
    void invert();

    [[nodiscard]] Ref<BXObject> copy() const override;
};

#endif
