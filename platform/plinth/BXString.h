// BXString.h - immutable Unicode strings and their mutable form.
//
// Text is held as UTF-8. Lengths, indexes and ranges count characters (Unicode code points), as
// databases count varchar widths; `utf16()` gives the view that Java needs. Equal strings have
// equal hashes, and a string hashes like its UTF-8 bytes, so dictionaries keyed by strings can be
// searched with a std::string_view without making a string.
#ifndef PLINTH_BXSTRING_H
#define PLINTH_BXSTRING_H

#include "plinth/BXFormat.h"
#include "plinth/BXObject.h"
#include "plinth/BXStringEncoding.h"
#include "plinth/PlinthExport.h"

#include <cstdint>
#include <string>
#include <string_view>

class BXArray;
class BXDictionary;
class BXCharacterSet;
class BXData;

struct PLINTH_EXPORT BXRange {
    size_t location = 0;
    size_t length = 0;
    static constexpr size_t NotFound = static_cast<size_t>(-1);
    bool found() const { return location != NotFound; }
    size_t end() const { return location + length; }
    friend bool operator==(const BXRange&, const BXRange&) = default;
};

enum BXStringCompareOptions : unsigned {
    BXCaseInsensitiveSearch = 1,
    BXLiteralSearch = 2,
    BXBackwardsSearch = 4,
    BXAnchoredSearch = 8,
};

// Hash of UTF-8 text; BXString::hash answers the same for the same text.
PLINTH_EXPORT size_t BXStringHash(std::string_view utf8) noexcept;

class PLINTH_EXPORT BXString : public BXObject {
    BX_CLASS(BXString, BXObject)

    BXString() = default;
    explicit BXString(std::string utf8) : _text(std::move(utf8)) {}
    explicit BXString(std::string_view utf8) : _text(utf8) {}
    explicit BXString(const char* utf8) : _text(utf8 ? utf8 : "") {}

    static Ref<BXString> string() { return make<BXString>(); }
    static Ref<BXString> stringWithString(std::string_view utf8) { return make<BXString>(utf8); }
    static Ref<BXString> stringWithUTF8String(const char* utf8) { return make<BXString>(utf8); }
    static Ref<BXString> stringWithCharacters(const char32_t* characters, size_t count);
    static Ref<BXString> stringWithUTF16(std::u16string_view utf16);
    template <class... Args>
    static Ref<BXString> stringWithFormat(BXFormatString<Args...> format, Args&&... args) {
        return make<BXString>(BXFormat(format, std::forward<Args>(args)...));
    }

    // The text as UTF-8.
    const std::string& utf8() const noexcept { return _text; }
    std::string_view view() const noexcept { return _text; }
    const char* UTF8String() const noexcept { return _text.c_str(); }
    std::u16string utf16() const;
    std::u32string characters() const;

    // Characters (code points).
    size_t length() const;
    char32_t characterAtIndex(size_t index) const;  // raises BXRangeException past the end
    bool isEmpty() const noexcept { return _text.empty(); }
    bool isASCII() const;
    // Whether the text is well-formed UTF-8; text made from outside bytes unchecked may not be.
    bool isValidUTF8() const noexcept;

    // Comparison. `compare` orders by code point (which is UTF-8 byte order); the case-insensitive
    // comparison orders the texts' full case foldings ("stra\u00dfe" equals "STRASSE").
    bool isEqualToString(const BXString* other) const noexcept { return other && _text == other->_text; }
    bool isEqualToString(std::string_view other) const noexcept { return _text == other; }
    BXComparisonResult compare(const BXObject* other) const override;
    BXComparisonResult compare(const BXString* other, unsigned options) const;
    BXComparisonResult caseInsensitiveCompare(const BXString* other) const;
    bool hasPrefix(std::string_view prefix) const noexcept { return _text.starts_with(prefix); }
    bool hasSuffix(std::string_view suffix) const noexcept { return _text.ends_with(suffix); }

    // Searching and pieces (ranges in characters). A case-insensitive search folds each
    // character on its own, so it finds "\u00df" only as "\u00df".
    BXRange rangeOfString(std::string_view needle, unsigned options = 0) const;
    Ref<BXString> substringFromIndex(size_t index) const;
    Ref<BXString> substringToIndex(size_t index) const;
    Ref<BXString> substringWithRange(BXRange range) const;
    Ref<BXArray> componentsSeparatedByString(std::string_view separator) const;
    Ref<BXString> stringByAppendingString(std::string_view tail) const;
    Ref<BXString> stringByReplacingOccurrencesOfString(std::string_view target, std::string_view replacement) const;
    Ref<BXString> stringByTrimmingWhitespace() const;

    // The value of this text as a property list (BXPropertyList.h tells the syntax); a syntax
    // error raises BXParseErrorException naming the line.
    Ref<BXObject> propertyList() const;
    // The dictionary of this text in strings-file form (`key = value;` entries without braces).
    Ref<BXDictionary> propertyListFromStringsFileFormat() const;
    // Writes the text as UTF-8; atomically as BXData::writeToFile does.
    bool writeToFile(std::string_view path, bool atomically) const;

    // Case, by Unicode's full case mappings without a language ("stra\u00dfe" upper-cases to
    // "STRASSE"). `capitalizedString` title-cases the first letter or digit of each run of them
    // and lower-cases the rest, character by character.
    Ref<BXString> uppercaseString() const;
    Ref<BXString> lowercaseString() const;
    Ref<BXString> capitalizedString() const;
    // Each character upper-cased on its own, by Unicode's simple mapping (one character for one:
    // "\u00df" stays, "\u00b5" becomes "\u039c"), as a database's upper() maps text character by
    // character; case-insensitive patterns compare in it, in memory and in SQL.
    Ref<BXString> simpleUppercaseString() const;
    // The text with `delimiter` inserted wherever a lower-case letter is followed by an
    // upper-case one: "firstName" -> "first_Name"; "URLString" and "EMP_ID" stay as they are.
    Ref<BXString> stringMarkingUpcaseTransitionsWithDelimiter(std::string_view delimiter) const;

    // Number values of the text: leading white space skipped, junk after the number ignored,
    // zero when there is no number (as C's strtol); out-of-range values saturate. Decimals are
    // read with a "." whatever the process's locale.
    int intValue() const;
    long long longLongValue() const;
    double doubleValue() const;
    bool boolValue() const;  // "YES", "Y", "true", "T" (any case) or a non-zero number

    // -----------------------------------------------------------------------------------------
    // Paths (BXStringPaths.cpp). A path is text with "/" between its components. Results count
    // repeated slashes as one and drop a trailing slash, except for the root "/". The last
    // component's extension is the text after its last ".", unless that dot begins the component
    // (".profile" has none) or ends it. Only the tilde and symbolic-link operations look outside
    // the text: at the password database and the file system.
    static Ref<BXString> pathWithComponents(const BXArray* components);  // strings; "/" first for an absolute path
    Ref<BXArray> pathComponents() const;           // "/a/b" -> ("/", "a", "b"); "" -> ()
    bool isAbsolutePath() const;                   // begins with "/" or "~"
    Ref<BXString> lastPathComponent() const;       // "/a/b.c" -> "b.c"; "/" -> "/"
    Ref<BXString> stringByAppendingPathComponent(std::string_view component) const;
    Ref<BXString> stringByDeletingLastPathComponent() const;  // "/a/b" -> "/a"; "/a" -> "/"; "a" -> ""
    Ref<BXString> pathExtension() const;           // "a/b.tar.gz" -> "gz"; none is ""
    Ref<BXString> stringByDeletingPathExtension() const;
    // None for a path without a last component ("" or "/") and for an extension holding "/".
    Ref<BXString> stringByAppendingPathExtension(std::string_view extension) const;
    // "~" and "~/x" become the home directory (HOME, else the password database); "~user/x"
    // that user's home. Unchanged when there is no such user or no leading tilde.
    Ref<BXString> stringByExpandingTildeInPath() const;
    // Expands the tilde, drops "." components, and removes each ".." together with the
    // component before it (lexically, without looking at the file system; a ".." at the root
    // stays at the root, leading ".." of a relative path stay). "" stays "".
    Ref<BXString> stringByStandardizingPath() const;
    // Expands the tilde and resolves symbolic links in the longest leading part of the path that
    // exists, then appends the rest standardised. The answer is absolute when any leading part
    // exists; otherwise it is the standardised path.
    Ref<BXString> stringByResolvingSymlinksInPath() const;

    // -----------------------------------------------------------------------------------------
    // Encodings (BXStringEncoding.h). The initialisers answer this string, or none when the
    // bytes are not valid text in the encoding; nothing is guessed or replaced. The 8-bit text of
    // the `cString` family is in the default C-string encoding, UTF-8: databases and files hand
    // out UTF-8 today, so text read without a named encoding comes out right.
    static const BXStringEncoding* availableStringEncodings();  // ends with BXStringEncodingNone
    // The encoding's name for people, e.g. "Unicode (UTF-8)"; the names differ in more than
    // letter case. None for an encoding not in the list.
    static Ref<BXString> localizedNameOfStringEncoding(BXStringEncoding encoding);
    static BXStringEncoding defaultCStringEncoding() noexcept { return BXStringEncodingUTF8; }
    BXString* initWithBytes(const void* bytes, size_t length, BXStringEncoding encoding);
    BXString* initWithData(const BXData* data, BXStringEncoding encoding);
    BXString* initWithCString(const char* bytes, size_t length);
    BXString* initWithCString(const char* bytes);  // up to the first zero byte
    static Ref<BXString> stringWithBytes(const void* bytes, size_t length, BXStringEncoding encoding);
    // Whether the bytes are well-formed UTF-8, the check `stringWithBytes` makes of UTF-8.
    static bool isValidUTF8(std::string_view bytes) noexcept;
    static Ref<BXString> stringWithData(const BXData* data, BXStringEncoding encoding);
    static Ref<BXString> stringWithCString(const char* bytes, size_t length);
    static Ref<BXString> stringWithCString(const char* bytes);
    bool canBeConvertedToEncoding(BXStringEncoding encoding) const;
    // None when a character has no form in the encoding (or the encoding is unknown). Lossy
    // conversion writes such a character as its unaccented letter when the encoding has it, else
    // "?", and drops combining marks.
    Ref<BXData> dataUsingEncoding(BXStringEncoding encoding) const;
    Ref<BXData> dataUsingEncoding(BXStringEncoding encoding, bool allowLossyConversion) const;
    // Raise BXCharacterConversionException when the text has no form in the default encoding.
    std::string cString() const;
    size_t cStringLength() const;  // bytes
    std::string lossyCString() const;

    bool isEqual(const BXObject* other) const override;
    size_t hash() const override { return BXStringHash(_text); }
    Ref<BXString> description() const override;
    [[nodiscard]] Ref<BXObject> copy() const override;
    [[nodiscard]] Ref<BXObject> mutableCopy() const override;

protected:
    std::string _text;
};

class PLINTH_EXPORT BXMutableString : public BXString {
    BX_CLASS(BXMutableString, BXString)

    using BXString::BXString;
    static Ref<BXMutableString> string() { return make<BXMutableString>(); }

    void appendString(std::string_view tail) { _text.append(tail); }
    void appendString(const BXString* tail) { if (tail) _text.append(tail->utf8()); }
    template <class... Args>
    void appendFormat(BXFormatString<Args...> format, Args&&... args) {
        _text.append(BXFormat(format, std::forward<Args>(args)...));
    }
    void setString(std::string_view text) { _text.assign(text); }
    void insertString(std::string_view text, size_t index);        // index in characters
    void deleteCharactersInRange(BXRange range);                  // range in characters
    void replaceCharactersInRange(BXRange range, std::string_view text);

    [[nodiscard]] Ref<BXObject> copy() const override;
};

// Shorthand for a new string from UTF-8 text.
inline Ref<BXString> BXStr(std::string_view utf8) { return make<BXString>(utf8); }

#endif
