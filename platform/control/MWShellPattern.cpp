// MWShellPattern.cpp - the pattern reader and the wildcard matcher.
#include "control/MWShellPattern.h"

#include "plinth/BXString.h"

#include <string>
#include <vector>

namespace internal {

char32_t MWFNextCharacterInPattern(std::u32string_view pattern, size_t& index, bool& isPatternCharacter) {
    isPatternCharacter = false;
    if (index >= pattern.size()) {
        index = pattern.size();
        return 0;
    }
    char32_t c = pattern[index++];
    if (c == U'\\' && index < pattern.size()) return pattern[index++];
    isPatternCharacter = c == U'*' || c == U'?';
    return c;
}

}  // namespace internal

namespace {

// One element of a pattern: a plain character, or a wildcard (`c` is then '*' or '?').
struct PatternElement {
    char32_t c;
    bool wildcard;
};

std::vector<PatternElement> compile(std::u32string_view pattern) {
    std::vector<PatternElement> elements;
    size_t index = 0;
    while (index < pattern.size()) {
        bool wildcard = false;
        char32_t c = internal::MWFNextCharacterInPattern(pattern, index, wildcard);
        elements.push_back({c, wildcard});
    }
    return elements;
}

// The classic wildcard walk: on a mismatch, let the last star swallow one more character. Linear
// in the text for each star, so quadratic at worst, with no recursion.
bool matches(std::u32string_view text, const std::vector<PatternElement>& pattern) {
    size_t t = 0, p = 0;
    size_t starPattern = std::u32string_view::npos, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].wildcard && pattern[p].c == U'*') {
            starPattern = p++;
            starText = t;
        } else if (p < pattern.size() && (pattern[p].wildcard ? true : pattern[p].c == text[t])) {
            ++p;
            ++t;
        } else if (starPattern != std::u32string_view::npos) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].wildcard && pattern[p].c == U'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MWShellPatternMatches(const BXString* text, const BXString* pattern, bool caseInsensitive) {
    if (!text || !pattern) return false;
    if (caseInsensitive)
        return matches(text->simpleUppercaseString()->characters(), compile(pattern->simpleUppercaseString()->characters()));
    return matches(text->characters(), compile(pattern->characters()));
}
