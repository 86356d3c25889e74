// MWEntityParsing.cpp - reading definitions and SQL-like qualifier formats against an entity.
//
// A definition is text: a dotted path of relationships ending in an attribute or relationship
// (toDepartment.toLocation.city), or an SQL fragment that names properties (salary * 12). The
// parser splits it into text pieces and the properties its words name, resolved against this
// entity and the destinations along a path (a relationship still waiting to be awakened is
// awakened first, so that its components and destination are known); the tokens come from
// internal/MWDefinitionScanner.h. A qualifier format is read the same way, with
// printf-style directives that take arguments in order:
//   %@  an object          %A  a property name, resolved like a word (must name a property)
//   %d  an integer number  %f  a real number        %s  a string        %%  a percent sign
// Any other character after "%" stands for itself.
//
// Values from arguments never become SQL syntax: a string (or an object shown by its text) put
// inside a quoted literal has that quote doubled, and one put outside quotes becomes a quoted
// literal of its own. Numbers, null, properties and expression arrays are kept as they are. A
// caller that binds values (qualifiers given as SQL text) passes a value-element function
// instead: every "%@" or "%s" value, and every quoted literal such a directive writes into,
// becomes the element it makes, for the SQL expression to bind or to write in its own syntax.
//
// Called by attributes and relationships when a definition is set (MWAttribute,
// MWRelationship), and by qualifiers given as SQL-like text.
#include "model/MWEntity.h"

#include "model/MWAttribute.h"
#include "model/MWExpressionArray.h"
#include "model/MWRelationship.h"
#include "model/internal/MWDefinitionScanner.h"
#include "model/internal/MWDefinitions.h"
#include "model/internal/MWModelLock.h"

#include "control/MWNull.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"

#include <string>
#include <utility>

namespace {

constexpr const char* parseOperation = "_parseDescription:isFormat:arguments:";

// Appends a relationship to a property path; a flattened one contributes its components.
void appendRelationship(MWExpressionArray* path, MWRelationship* relationship) {
    if (MWExpressionArray* components = relationship->componentRelationships()) {
        for (const auto& component : *components) path->addObject(component.get());
        return;
    }
    path->addObject(relationship);
}

// The text as the content of an SQL literal: inside one opened by `quote`, that quote doubled;
// outside quotes (quote 0), a single-quoted literal of its own.
Ref<BXString> literalText(const BXString* text, char32_t quote) {
    char mark = quote ? static_cast<char>(quote) : '\'';
    std::string out;
    if (!quote) out += mark;
    for (char c : text->view()) {
        out += c;
        if (c == mark) out += mark;
    }
    if (!quote) out += mark;
    return BXStr(out);
}

// The arguments of a format, taken in order by its directives.
class FormatArguments {
public:
    FormatArguments(const BXArray* arguments, const BXString* format) : _arguments(arguments), _format(format) {}

    BXObject* next(char directive) {
        if (!_arguments || _next >= _arguments->count())
            BXException::raise(BXParseErrorException, "no argument left for directive \"%%%c\" in qualifier format \"%@\"",
                               directive, _format);
        return _arguments->objectAtIndex(_next++);
    }

    template <class T>
    T* next(char directive, const char* kind) {
        BXObject* argument = next(directive);
        auto typed = BXCast<T>(argument);
        if (!typed)
            BXException::raise(BXParseErrorException,
                               "argument %u for directive \"%%%c\" in qualifier format \"%@\" is not a %s",
                               _next, directive, _format, kind);
        return typed;
    }

    // The value of a directive and whether an argument gave it; no value for a directive that
    // stands for its own character. "%A" names a property of `entity`, kept as `lastKeyPath`.
    std::pair<Ref<BXObject>, bool> valueOf(char32_t directive, MWEntity* entity, Ref<BXString>& lastKeyPath) {
        switch (directive) {
        case '@':
            return {Ref<BXObject>(next('@')), true};
        case 's':
            return {Ref<BXObject>(next<BXString>('s', "string")), true};
        case 'd': {
            BXNumber* number = next<BXNumber>('d', "number");
            return {number->isUnsigned() ? BXNumber::numberWithUnsignedLongLong(number->unsignedLongLongValue())
                                         : BXNumber::numberWithLongLong(number->longLongValue()),
                    false};
        }
        case 'f':
            return {BXNumber::numberWithDouble(next<BXNumber>('f', "number")->doubleValue()), false};
        case 'A': {
            BXObject* name = next('A');
            auto nameString = BXCast<BXString>(name);
            Ref<BXObject> property = nameString ? entity->_parsePropertyName(nameString) : nullptr;
            if (!property) BXException::raise(BXParseErrorException, "%s: unknown property: %@\n", parseOperation, name);
            lastKeyPath = Ref<BXString>(nameString);
            return {property, false};
        }
        default:
            return {nullptr, false};
        }
    }

private:
    const BXArray* _arguments;
    const BXString* _format;
    size_t _next = 0;
};

// An argument value as an element: SQL elements as they are, anything shown by its text as
// literal text (see the file comment).
Ref<BXObject> argumentElement(BXObject* value, char32_t quote) {
    if (internal::MWIsSQLElement(value)) return Ref<BXObject>(value);
    Ref<BXString> text = MWValueForSQLExpression(value, nullptr);
    if (!text) return Ref<BXObject>(value);
    return literalText(text, quote);
}

}  // namespace

namespace internal {

bool MWPathReachesRelationship(const MWExpressionArray* components, const MWRelationship* relationship) {
    if (!components) return false;
    for (const auto& element : *components) {
        auto component = BXCast<MWRelationship>(element.get());
        if (!component) continue;
        if (component == relationship) return true;
        if (MWPathReachesRelationship(component->componentRelationships(), relationship)) return true;
    }
    return false;
}

}  // namespace internal

Ref<BXObject> MWEntity::_parsePropertyName(BXString* name) {
    internal::MWModelLocked locked;
    if (!name || name->isEmpty()) return nullptr;
    Ref<BXArray> components = name->componentsSeparatedByString(".");
    Ref<MWExpressionArray> path = MWExpressionArray::propertyPath();
    MWEntity* current = this;
    for (size_t i = 0; i < components->count(); ++i) {
        auto component = static_cast<BXString*>(components->objectAtIndex(i));
        if (!current) return nullptr;
        if (MWRelationship* relationship = current->anyRelationshipNamed(component)) {
            relationship->_awakeIfPending();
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
    internal::MWModelLocked locked;
    if (!text || text->isEmpty()) return nullptr;
    Ref<MWExpressionArray> path = MWExpressionArray::propertyPath();
    MWEntity* current = this;
    Ref<BXArray> components = text->componentsSeparatedByString(".");
    for (const auto& component : *components) {
        MWRelationship* relationship = current ? current->anyRelationshipNamed(static_cast<BXString*>(component.get())) : nullptr;
        if (!relationship) return nullptr;
        relationship->_awakeIfPending();
        appendRelationship(path, relationship);
        current = relationship->destinationEntity();
    }
    return path;
}

Ref<BXString> MWEntity::_newStringWithBuffer(const char32_t* buffer, size_t& length) {
    if (length == 0) return nullptr;
    Ref<BXString> string = BXString::stringWithCharacters(buffer, length);
    length = 0;
    return string;
}

namespace {

// Whether a format argument is a value that a caller keeping values out of the SQL text takes
// (anything but the properties, expression arrays and objects that render as SQL themselves).
bool isValueArgument(const BXObject* value) {
    return BXCast<const BXNumber>(value) || value == MWNull::null() || !internal::MWIsSQLElement(value);
}

void appendText(std::u32string& out, const BXString* text) {
    if (text) out += text->characters();
}

}  // namespace

Ref<BXObject> MWEntity::_parseDescription(BXString* text, bool isFormat, const BXArray* arguments,
                                          MWFormatValueElementFunction valueElement) {
    using Kind = internal::MWDefinitionTokenKind;
    internal::MWModelLocked locked;
    if (!text || text->isEmpty()) return nullptr;
    auto result = make<MWExpressionArray>();
    const std::u32string characters = text->characters();
    std::u32string buffer;
    auto flush = [&] {
        size_t length = buffer.size();
        if (Ref<BXString> piece = _newStringWithBuffer(buffer.data(), length)) result->addObject(piece);
        buffer.clear();
    };
    FormatArguments formatArguments(arguments, text);
    // With `valueElement`: the last property named, the literal being read (where it starts in
    // the buffer, and its text with escapes undone and directives filled in), and whether an
    // argument went into it, which makes the whole literal one value.
    Ref<BXString> lastKeyPath;
    size_t literalStart = 0;
    std::u32string literal;
    bool literalTakesArgument = false;
    auto addValue = [&](BXObject* value) {
        flush();
        Ref<BXString> literalText = MWValueForSQLExpression(argumentElement(value, 0), nullptr);
        result->addObject(valueElement(value, literalText, lastKeyPath));
    };

    internal::MWDefinitionScanner scanner(characters, isFormat);
    for (internal::MWDefinitionToken token = scanner.next(); token.kind != Kind::End; token = scanner.next()) {
        const char32_t c = token.character;
        switch (token.kind) {
        case Kind::LiteralStart:
            literalStart = buffer.size();
            literal.clear();
            literalTakesArgument = false;
            buffer.push_back(c);
            continue;
        case Kind::QuoteInLiteral:
            buffer.append(2, c);
            literal.push_back(c);
            continue;
        case Kind::LiteralEnd:
            if (literalTakesArgument) {
                buffer.resize(literalStart);
                addValue(BXString::stringWithCharacters(literal.data(), literal.size()));
            } else {
                buffer.push_back(c);
            }
            continue;
        case Kind::Character:
            buffer.push_back(c);
            literal.push_back(c);
            continue;
        case Kind::Word: {
            flush();
            Ref<BXString> word = BXString::stringWithCharacters(token.word.data(), token.word.size());
            Ref<BXObject> property = _parsePropertyName(word);
            if (property) lastKeyPath = word;
            result->addObject(property ? property.get() : word.get());
            continue;
        }
        case Kind::Directive:
        case Kind::End:
            break;
        }
        auto [value, isArgument] = formatArguments.valueOf(c, this, lastKeyPath);
        if (!value) {
            // "%%" gives one "%"; any other character stands for itself.
            buffer.push_back(c);
            literal.push_back(c);
            continue;
        }
        if (valueElement && scanner.quote()) {
            // Inside a literal a directive contributes its text; an argument makes the literal a
            // value (taken when it closes).
            Ref<BXString> valueText = MWValueForSQLExpression(value, nullptr);
            appendText(buffer, valueText);
            appendText(literal, valueText);
            literalTakesArgument = literalTakesArgument || isArgument;
            continue;
        }
        if (valueElement && isArgument && isValueArgument(value)) {
            addValue(value);
            continue;
        }
        if (isArgument) value = argumentElement(value, scanner.quote());
        flush();
        result->addObject(value);
    }
    if (scanner.quote())
        BXException::raise(BXInternalInconsistencyException,
                           "%s: unterminated string literal in qualifier description: %@\n", parseOperation, text);
    flush();
    if (result->isEmpty()) return nullptr;
    if (result->count() == 1) return Ref<BXObject>(result->firstObject());
    return result;
}
