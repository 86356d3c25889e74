// MWDefinitionScanner.cpp - splits the text of a definition or qualifier format into tokens.
#include "model/internal/MWDefinitionScanner.h"

#include "model/internal/MWModelNames.h"

namespace internal {

// Each call resumes from _position and _quote, so an open literal carries over from one token to
// the next. A Word's view points into the scanned text, which must outlive the token.
MWDefinitionToken MWDefinitionScanner::next() noexcept {
    using Kind = MWDefinitionTokenKind;
    while (_position < _text.size()) {
        const char32_t c = _text[_position++];
        const bool hasNext = _position < _text.size();
        if (c == '"' || c == '\'') {
            if (!_quote) {
                _quote = c;
                return {Kind::LiteralStart, c};
            }
            if (c != _quote) return {Kind::Character, c};
            // Looks one character ahead before closing: 'a''b' gives LiteralStart, a,
            // QuoteInLiteral, b, LiteralEnd, while in '' the second quote closes an empty literal
            // unless a third follows.
            if (hasNext && _text[_position] == c) {
                ++_position;
                return {Kind::QuoteInLiteral, c};
            }
            _quote = 0;
            return {Kind::LiteralEnd, c};
        }
        if (c == '\\' || (c == '%' && _readsDirectives)) {
            // Nothing is left to read, so the loop ends and the caller gets End.
            if (!hasNext) continue;  // dropped
            return {c == '\\' ? Kind::Character : Kind::Directive, _text[_position++]};
        }
        if (!_quote && MWIsIdentifierStartingCharacter(c)) {
            const size_t start = _position - 1;
            while (_position < _text.size() && (MWIsIdentifierCharacter(_text[_position]) || _text[_position] == '.'))
                ++_position;
            return {Kind::Word, 0, _text.substr(start, _position - start)};
        }
        return {Kind::Character, c};
    }
    return {Kind::End};
}

}  // namespace internal
