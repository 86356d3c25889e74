// BXPropertyListWriter.cpp - writes values in the classic text property-list form.
#include "plinth/BXPropertyListWriter.h"

#include "plinth/BXArray.h"
#include "plinth/BXData.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXSet.h"
#include "plinth/BXPropertyList.h"
#include "plinth/BXString.h"
#include "plinth/internal/BXFileWriting.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Turns a value into text by recursion. `append` picks the written form by the value's type and
// hands collections to `appendCollection`, which calls `append` again for each member one level
// deeper. All the text collects in one string passed down by reference, and the `describing` flag
// separates a human-readable description from a property list that must read back. A per-thread
// list of open collections stops a collection that holds itself. The file-writing methods build
// the complete text first and then write it in one call.
bool needsQuotes(std::string_view text) {
    // Unquoted, a leading // would read as a comment.
    if (text.empty() || text.starts_with("//")) return true;
    for (unsigned char c : text) {
        // Bytes of a non-ASCII character fail every one of these ranges, so "é" is quoted, as are
        // "a b" and "1e+20" (+ is not in the list).
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '$' || c == '.' || c == ':' || c == '/' || c == '-';
        if (!plain) return true;
    }
    return false;
}

void newline(std::string& out, unsigned indent) {
    out.push_back('\n');
    out.append(indent * 4, ' ');
}

// Whatever is not an array, dictionary or set counts as scalar, including objects that have no
// property-list form and print through `appendOther`.
bool isScalar(const BXObject* o) {
    return !BXCast<const BXArray>(o) && !BXCast<const BXDictionary>(o) && !BXCast<const BXSet>(o);
}

void append(std::string& out, const BXObject* plist, unsigned indent, bool describing);

// Scalars alone stay on one line, as in `(a, b)`; a single nested collection puts each item on its
// own line. The comma goes before every item but the first, so none trails.
void appendList(std::string& out, const BXArray::Storage& items, unsigned indent, bool describing) {
    bool inlineList = true;
    for (const auto& item : items) inlineList = inlineList && isScalar(item.get());
    out.push_back('(');
    bool first = true;
    for (const auto& item : items) {
        if (!first) out.push_back(',');
        if (inlineList) {
            if (!first) out.push_back(' ');
        } else {
            newline(out, indent + 1);
        }
        append(out, item.get(), indent + 1, describing);
        first = false;
    }
    // An empty list skips this and comes out as `()`.
    if (!inlineList && !items.empty()) newline(out, indent);
    out.push_back(')');
}

// An object that is not a property-list value prints its description, quoted so that the text
// reads back; in a collection's description one already set apart by angle brackets (`<null>`,
// `<Class: 0x...>`) shows as it is, so that it does not look like a string of the same letters.
void appendOther(std::string& out, const BXObject* object, bool describing) {
    // `view` points into this string, so the reference has to be held until the text is appended.
    Ref<BXString> text = object->description();
    std::string_view view = text->view();
    // When not describing, `<null>` must be quoted, since the reader takes a bare `<` as the start
    // of hex data.
    if (describing && view.size() > 1 && view.front() == '<' && view.back() == '>') out.append(view);
    else BXAppendQuotedPropertyListString(out, view);
}

}  // namespace

void BXAppendQuotedPropertyListString(std::string& out, std::string_view text) {
    if (!needsQuotes(text)) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        default:
            // `c` is unsigned, so the bytes of a multi-byte character (0x80 and up) are not
            // mistaken for control characters and pass through unescaped. Byte 1 followed by the
            // digit 2 is written as `\0012`.
            if (c < 0x20 || c == 0x7F) {
                // Always three digits, so that a digit after the escape is not read into it.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\%03o", c);
                out.append(buffer);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

// Appends to what `out` already holds. If a collection turns out to contain itself, the exception
// leaves the part written so far in `out`.
void BXAppendPropertyListText(std::string& out, const BXObject* plist, unsigned indent) {
    append(out, plist, indent, false);
}

namespace {

// The collections this thread is writing, outermost first: a collection that holds itself would
// be written without end. Its description shows the inner occurrence as "<cycle>"; as a property
// list it cannot be written at all.
thread_local std::vector<const BXObject*> collectionsBeingWritten;

// Marks a collection as open for the lifetime of a stack object. Nested instances end in reverse
// order, so `pop_back` removes this one's own entry, also when an exception unwinds the stack; a
// copy would remove an entry twice.
class BXOpenCollection {
public:
    explicit BXOpenCollection(const BXObject* collection) { collectionsBeingWritten.push_back(collection); }
    BXOpenCollection(const BXOpenCollection&) = delete;
    BXOpenCollection& operator=(const BXOpenCollection&) = delete;
    ~BXOpenCollection() { collectionsBeingWritten.pop_back(); }

    // Compares addresses, not values: an equal but distinct collection inside another is no cycle,
    // and neither is one object listed twice side by side, because the first occurrence is closed
    // before the second is written.
    static bool isOpen(const BXObject* collection) {
        return std::find(collectionsBeingWritten.begin(), collectionsBeingWritten.end(), collection) !=
               collectionsBeingWritten.end();
    }
};

void appendCollection(std::string& out, const BXObject* plist, unsigned indent, bool describing);

void append(std::string& out, const BXObject* plist, unsigned indent, bool describing) {
    // No object is written as an empty string, and reads back as one.
    if (!plist) {
        out.append("\"\"");
        return;
    }
    if (auto s = BXCast<const BXString>(plist)) return BXAppendQuotedPropertyListString(out, s->view());
    // A number takes the same path as a string, so -5 stays bare while a form containing + gets
    // quotes.
    if (auto n = BXCast<const BXNumber>(plist)) return BXAppendQuotedPropertyListString(out, n->stringValue()->view());
    if (auto d = BXCast<const BXData>(plist)) {
        static const char hex[] = "0123456789abcdef";
        out.push_back('<');
        for (size_t i = 0; i < d->length(); ++i) {
            // A blank goes before every fifth, ninth and so on byte: five bytes print as
            // `<0a1b2c3d 4e>`.
            if (i > 0 && i % 4 == 0) out.push_back(' ');
            out.push_back(hex[d->bytes()[i] >> 4]);
            out.push_back(hex[d->bytes()[i] & 15]);
        }
        out.push_back('>');
        return;
    }
    if (isScalar(plist)) return appendOther(out, plist, describing);
    // This test has to come before `open` is constructed, or every collection would find itself in
    // the list.
    if (BXOpenCollection::isOpen(plist)) {
        if (!describing) BXException::raise(BXInvalidArgumentException, "a property list that contains itself cannot be written");
        out.append("<cycle>");
        return;
    }
    BXOpenCollection open(plist);
    appendCollection(out, plist, indent, describing);
}

void appendCollection(std::string& out, const BXObject* plist, unsigned indent, bool describing) {
    if (auto a = BXCast<const BXArray>(plist)) return appendList(out, a->storage(), indent, describing);
    // A set is written like an array, so reading the text back gives an array.
    if (auto set = BXCast<const BXSet>(plist)) return appendList(out, set->allObjects()->storage(), indent, describing);
    if (auto dict = BXCast<const BXDictionary>(plist)) {
        out.push_back('{');
        for (const auto& entry : *dict) {
            newline(out, indent + 1);
            append(out, entry.key.get(), indent + 1, describing);
            out.append(" = ");
            append(out, entry.value.get(), indent + 1, describing);
            out.push_back(';');
        }
        // Puts the closing brace on its own line at the outer indent; an empty dictionary stays
        // `{}`.
        if (!dict->isEmpty()) newline(out, indent);
        out.push_back('}');
    }
}

}  // namespace

bool BXWritePropertyListToFile(const BXObject* plist, std::string_view path, bool atomically) {
    // The text is complete before the file is touched, so a collection that contains itself raises
    // here and leaves an existing file as it was.
    std::string text = BXPropertyListText(plist);
    text.push_back('\n');
    return internal::BXWriteFile(path, text, atomically);
}

bool BXArray::writeToFile(std::string_view path, bool atomically) const {
    return BXWritePropertyListToFile(this, path, atomically);
}

bool BXDictionary::writeToFile(std::string_view path, bool atomically) const {
    return BXWritePropertyListToFile(this, path, atomically);
}

// Writes the characters themselves, without the quotes, escapes or final newline that the
// property-list form would add.
bool BXString::writeToFile(std::string_view path, bool atomically) const {
    return internal::BXWriteFile(path, _text, atomically);
}

std::string BXPropertyListText(const BXObject* plist, unsigned indent) {
    std::string out;
    append(out, plist, indent, false);
    return out;
}

// Here a collection that contains itself prints `<cycle>` instead of raising.
std::string BXCollectionDescriptionText(const BXObject* collection) {
    std::string out;
    append(out, collection, 0, true);
    return out;
}
