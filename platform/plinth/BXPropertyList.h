// BXPropertyList.h - reading the classic text property-list form.
//
// The reader takes any valid text property list: `{ key = value; }` dictionaries, `( a, b )`
// arrays, quoted strings with C escapes (\n, \t, \", \\, \ooo octal, \Uxxxx), unquoted strings of
// letters, digits and `_$+/:.-`, `<hex>` data, and // and /* */ comments. Strings come back as
// BXString, arrays and dictionaries in their mutable forms. A syntax error raises
// BXParseErrorException whose reason names the source (a file path, or "string") and the line.
//
// The writer is in BXPropertyListWriter.h.
#ifndef PLINTH_BXPROPERTYLIST_H
#define PLINTH_BXPROPERTYLIST_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <string>
#include <string_view>

class BXDictionary;

// Why a file was not read: the errno value (ENOENT: nothing is there) and the system's text for
// it. Only regular files are read: a directory fails with EISDIR, and any other kind of file (a
// FIFO, which would block, a device, which may never end) with EINVAL and the text "not a
// regular file".
struct PLINTH_EXPORT BXFileReadFailure {
    int number = 0;
    std::string reason;
};

// Parses one property list; `source` names the text in error messages.
PLINTH_EXPORT Ref<BXObject> BXPropertyListFromString(std::string_view text, std::string_view source = "string");
// Parses the strings-file form: `key = value;` entries without braces, where `"key";` alone
// maps the key to itself.
PLINTH_EXPORT Ref<BXDictionary> BXPropertyListFromStringsFileFormat(std::string_view text, std::string_view source = "string");
// Reads a property list from a file: none when the file cannot be read, BXParseErrorException
// naming the file and line when it is not a valid property list.
PLINTH_EXPORT Ref<BXObject> BXPropertyListWithContentsOfFile(std::string_view path);
// The same for the file `name` in the directory open as the descriptor `directory` (AT_FDCWD:
// the working directory; an absolute name ignores it). `source` names the file in syntax errors;
// `failure`, when given, says why none was answered.
PLINTH_EXPORT Ref<BXObject> BXPropertyListWithContentsOfFileAt(int directory, std::string_view name, std::string_view source,
                                                               BXFileReadFailure* failure);
// Reads a dictionary from a file: none when unreadable or when the file holds another kind of
// value; BXParseErrorException naming the file and line on a syntax error.
PLINTH_EXPORT Ref<BXDictionary> BXDictionaryWithContentsOfFile(std::string_view path);
// Writes `plist` in text form to `path`, atomically when asked (see BXData::writeToFile).
PLINTH_EXPORT bool BXWritePropertyListToFile(const BXObject* plist, std::string_view path, bool atomically);

#endif
