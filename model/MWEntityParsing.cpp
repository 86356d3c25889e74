// MWEntityParsing.cpp - reading the definitions of derived and flattened properties.
//
// A definition is text: a dotted path of relationships ending in an attribute or relationship
// (toDept.location.city), or an SQL fragment that names properties (salary * 12). The entity
// resolves the names against its own properties and those of the destinations along a path.
//
// Called by attributes and relationships when a definition is set (MWAttribute,
// MWRelationship).
#include "model/MWEntity.h"

#include "model/MWAttribute.h"
#include "model/MWExpressionArray.h"
#include "model/MWRelationship.h"

#include "plinth/BXException.h"

#include <string>

namespace {

// Appends a relationship to a property path; a flattened one contributes its components.
void appendRelationship(MWExpressionArray* path, MWRelationship* relationship) {
    if (MWExpressionArray* components = relationship->componentRelationships()) {
        for (const auto& component : *components) path->addObject(component.get());
        return;
    }
    path->addObject(relationship);
}

}  // namespace

Ref<BXObject> MWEntity::_parsePropertyName(BXString* name) {
    if (!name || name->isEmpty()) return nullptr;
    Ref<BXArray> components = name->componentsSeparatedByString(".");
    Ref<MWExpressionArray> path = MWExpressionArray::propertyPath();
    MWEntity* current = this;
    for (size_t i = 0; i < components->count(); ++i) {
        auto component = static_cast<BXString*>(components->objectAtIndex(i));
        if (!current) return nullptr;
        if (MWRelationship* relationship = current->anyRelationshipNamed(component)) {
            appendRelationship(path, relationship);
            current = relationship->destinationEntity();
            continue;
        }
        MWAttribute* attribute = i + 1 == components->count() ? current->anyAttributeNamed(component) : nullptr;
        if (!attribute) return nullptr;
        path->addObject(attribute);
    }
    if (path->count() == 1) return Ref<BXObject>(path->firstObject());
    return path;
}

Ref<MWExpressionArray> MWEntity::_parseRelationshipPath(BXString* text) {
    if (!text || text->isEmpty()) return nullptr;
    Ref<MWExpressionArray> path = MWExpressionArray::propertyPath();
    MWEntity* current = this;
    Ref<BXArray> components = text->componentsSeparatedByString(".");
    for (const auto& component : *components) {
        MWRelationship* relationship = current ? current->anyRelationshipNamed(static_cast<BXString*>(component.get())) : nullptr;
        if (!relationship) return nullptr;
        appendRelationship(path, relationship);
        current = relationship->destinationEntity();
    }
    return path;
}

Ref<BXObject> MWEntity::_parseDescription(BXString* text) {
    if (!text || text->isEmpty()) return nullptr;
    auto result = make<MWExpressionArray>();
    std::u32string characters = text->characters();
    std::u32string buffer;
    auto flush = [&] {
        if (buffer.empty()) return;
        result->addObject(BXString::stringWithCharacters(buffer.data(), buffer.size()));
        buffer.clear();
    };
    char32_t quote = 0;  // the quote that opened the literal being read, 0 outside quotes
    for (size_t i = 0; i < characters.size(); ++i) {
        char32_t c = characters[i];
        if (c == '"' || c == '\'') {
            if (!quote) quote = c;
            else if (c == quote) quote = 0;
            buffer.push_back(c);
            continue;
        }
        if (c == '\\') {
            // The next character is taken as it is; a final backslash is dropped.
            if (i + 1 < characters.size()) buffer.push_back(characters[++i]);
            continue;
        }
        if (!quote && _isIdentifierStartingChar(c)) {
            flush();
            size_t end = i + 1;
            while (end < characters.size() && (_isIdentifierChar(characters[end]) || characters[end] == '.')) ++end;
            Ref<BXString> word = BXString::stringWithCharacters(characters.data() + i, end - i);
            Ref<BXObject> property = _parsePropertyName(word);
            result->addObject(property ? property.get() : word.get());
            i = end - 1;
            continue;
        }
        buffer.push_back(c);
    }
    if (quote)
        BXException::raise(BXInternalInconsistencyException,
                           "%s: unterminated string literal in qualifier description: %@\n",
                           "_parseDescription:isFormat:arguments:", text);
    flush();
    if (result->isEmpty()) return nullptr;
    if (result->count() == 1) return Ref<BXObject>(result->firstObject());
    return result;
}
