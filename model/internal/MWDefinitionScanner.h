// MWDefinitionScanner.h - splits the text of a definition or qualifier format into tokens.
//
// MWEntity::_parseDescription reads definitions (salary * 12, toDepartment.name) and SQL-like
// qualifier formats with this scanner and gives the tokens their meaning: it resolves words
// against the entity, fills directives from arguments and keeps literals. The scanner knows
// only the characters:
// - a quote (' or ") outside a literal opens one, and the same quote closes it; a doubled quote
//   inside a literal stands for one quote;
// - a backslash takes the next character as it is (a final backslash is dropped);
// - with directives read, "%" and the character after it are a directive, inside literals too
//   (a final "%" is dropped);
// - outside literals, a character that may start a name, and the name characters and dots
//   that follow it, are a word (a property path, or text when it names nothing);
// - every other character stands for itself.
#ifndef MODEL_INTERNAL_MWDEFINITIONSCANNER_H
#define MODEL_INTERNAL_MWDEFINITIONSCANNER_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWDefinitionScanner.h is internal to MWAccess"
#endif

#include <string_view>

namespace internal {

enum class MWDefinitionTokenKind {
    Character,      // `character` stands for itself (an escaped one included)
    Word,           // `word`, outside literals
    Directive,      // "%" followed by `character`
    LiteralStart,   // the quote `character` opens a literal
    QuoteInLiteral, // the quote `character`, doubled inside the literal it opened
    LiteralEnd,     // the quote `character` closes the literal
    End,            // the text is over (inside a literal when `quote()` is not 0)
};

struct MWDefinitionToken {
    MWDefinitionToken(MWDefinitionTokenKind kind, char32_t character = 0, std::u32string_view word = {}) noexcept
        : kind(kind), character(character), word(word) {}
    MWDefinitionTokenKind kind;
    char32_t character;
    std::u32string_view word;
};

class MWDefinitionScanner {
public:
    MWDefinitionScanner(std::u32string_view text, bool readsDirectives) noexcept
        : _text(text), _readsDirectives(readsDirectives) {}

    MWDefinitionToken next() noexcept;
    // The quote that opened the literal being read; 0 outside literals.
    char32_t quote() const noexcept { return _quote; }

private:
    std::u32string_view _text;
    bool _readsDirectives;
    size_t _position = 0;
    char32_t _quote = 0;
};

}  // namespace internal

#endif
