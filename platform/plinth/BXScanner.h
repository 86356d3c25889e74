// BXScanner.h - reads numbers, words and pieces of a string from left to right.
//
// A scanner walks a string by characters (code points; scanLocation counts them as a string's
// length does). Each scan first passes over the characters to be skipped (white space and
// newlines unless set otherwise), then reads what it is asked for. A scan that finds nothing
// answers false and leaves the scan location where it was, skipped characters included; the
// out-parameters may be none when only the position matters. String matching ignores case
// unless the scanner is set to be case sensitive.
//
//   Ref<BXScanner> scanner = BXScanner::scannerWithString(BXStr("width: 12"));
//   Ref<BXString> key;
//   int width = 0;
//   scanner->scanUpToString(":", &key);   // key "width"
//   scanner->scanString(":", nullptr);
//   scanner->scanInt(&width);             // 12, after skipping the blank
#ifndef PLINTH_BXSCANNER_H
#define PLINTH_BXSCANNER_H

#include "plinth/BXCharacterSet.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"
#include "plinth/PlinthExport.h"

#include <string>
#include <string_view>

class BXDecimalNumber;

class PLINTH_EXPORT BXScanner : public BXObject {
    BX_CLASS(BXScanner, BXObject)

    // A scanner of the empty string.
    BXScanner();
    BXScanner* initWithString(const BXString* string);
    static Ref<BXScanner> scannerWithString(const BXString* string);

    BXString* string() const noexcept { return _string.get(); }
    size_t scanLocation() const noexcept { return _location; }
    // Raises BXRangeException for a location beyond the end of the string.
    void setScanLocation(size_t location);
    BXCharacterSet* charactersToBeSkipped() const noexcept { return _skipped.get(); }
    // None skips nothing.
    void setCharactersToBeSkipped(BXCharacterSet* characters) { _skipped = characters; }
    bool caseSensitive() const noexcept { return _caseSensitive; }
    void setCaseSensitive(bool flag) { _caseSensitive = flag; }
    // Whether only characters to be skipped remain.
    bool isAtEnd() const;

    // An optional sign and decimal digits. A value beyond the type's range gives its largest or
    // smallest value; all its digits are still consumed.
    bool scanInt(int* value);
    bool scanLongLong(long long* value);
    // An optional sign, digits with an optional decimal point, an optional exponent.
    bool scanDouble(double* value);
    // The same syntax read exactly; answers false for values a decimal number cannot hold.
    bool scanDecimal(Ref<BXDecimalNumber>* value);

    // The given text, answered as it stands in the scanned string.
    bool scanString(std::string_view text, Ref<BXString>* into);
    bool scanString(const BXString* text, Ref<BXString>* into);
    // One or more characters of the set.
    bool scanCharactersFromSet(const BXCharacterSet* set, Ref<BXString>* into);
    // Characters up to the given text or the end; false when no character comes before it.
    bool scanUpToString(std::string_view text, Ref<BXString>* into);
    bool scanUpToString(const BXString* text, Ref<BXString>* into);
    // Characters up to one of the set or the end; false when no character comes before it.
    bool scanUpToCharactersFromSet(const BXCharacterSet* set, Ref<BXString>* into);

private:
    size_t afterSkipped(size_t from) const;
    bool matchesAt(size_t at, const std::u32string& text) const;
    // Length of a number at `at`: sign, digits, and with `real` a fraction and an exponent.
    size_t numberLength(size_t at, bool real) const;
    std::string asciiText(size_t from, size_t to) const;
    Ref<BXString> substring(size_t from, size_t to) const;

    Ref<BXString> _string;
    std::u32string _characters;
    size_t _location = 0;
    Ref<BXCharacterSet> _skipped;
    bool _caseSensitive = false;
};

#endif
