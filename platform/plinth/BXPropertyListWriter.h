// BXPropertyListWriter.h - writes values in the classic text property-list form.
//
// Strings, numbers, data, arrays and dictionaries print as `"quoted text"`, `<0a1b2c3d>`,
// `(a, b)` and `{ key = value; }`; a string made only of letters, digits and `_$.:/-` prints
// unquoted (unless it begins with //, which would read as a comment). Dictionaries keep their key order, so the output is deterministic. Other objects print
// their description as a quoted string. Reading the text back gives equal strings, data, arrays
// and dictionaries (numbers come back as strings: the text form has no number type).
#ifndef PLINTH_BXPROPERTYLISTWRITER_H
#define PLINTH_BXPROPERTYLISTWRITER_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <string>
#include <string_view>

// The text of `plist`, indented by `indent` levels of four spaces.
PLINTH_EXPORT std::string BXPropertyListText(const BXObject* plist, unsigned indent = 0);
PLINTH_EXPORT void BXAppendPropertyListText(std::string& out, const BXObject* plist, unsigned indent = 0);
// A string as the text form writes it: unquoted when that reads back the same, quoted otherwise.
PLINTH_EXPORT void BXAppendQuotedPropertyListString(std::string& out, std::string_view text);

// The description of an array, set or dictionary: its text form, except that a member that is no
// property-list value and describes itself in angle brackets (`<null>`) shows unquoted, apart from
// a string of the same letters. Text with such a member does not read back.
PLINTH_EXPORT std::string BXCollectionDescriptionText(const BXObject* collection);

#endif
