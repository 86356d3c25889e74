// MWModelNames.cpp - character rules of model names, and names that become file names.
#include "model/internal/MWModelNames.h"

#include "plinth/BXException.h"

namespace internal {

namespace {

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The characters with the Unicode White_Space property.
bool isWhiteSpace(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isExcludedPunctuation(char32_t c) {
    if (c > 0x7E) return false;
    bool punctuation = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                       (c >= 0x7B && c <= 0x7E);
    return punctuation && c != '#' && c != '@' && c != '_';
}

}  // namespace

bool MWIsIdentifierStartingCharacter(char32_t c) {
    return !isControl(c) && !isWhiteSpace(c) && !isExcludedPunctuation(c);
}

bool MWIsIdentifierCharacter(char32_t c) { return c == '$' || MWIsIdentifierStartingCharacter(c); }

MWNameCheck MWCheckNameCharacters(const BXString* name) {
    if (!name || name->isEmpty()) return MWNameCheck::Empty;
    std::u32string characters = name->characters();
    if (!MWIsIdentifierStartingCharacter(characters.front())) return MWNameCheck::BadInitialCharacter;
    for (size_t i = 1; i < characters.size(); ++i)
        if (!MWIsIdentifierCharacter(characters[i])) return MWNameCheck::BadCharacter;
    return MWNameCheck::Valid;
}

namespace {

// Why a name cannot name a file in a model directory, or none when it can.
const char* fileNameProblem(const BXString* name) {
    std::string_view text = name ? name->view() : std::string_view();
    if (text.empty()) return "names of model files cannot be empty";
    if (text == "." || text == "..") return "names of model files cannot be \".\" or \"..\"";
    if (text.find('/') != std::string_view::npos) return "names of model files cannot contain \"/\"";
    if (text.find('\0') != std::string_view::npos) return "names of model files cannot contain NUL";
    return nullptr;
}

}  // namespace

bool MWIsSafeFileName(const BXString* name) { return fileNameProblem(name) == nullptr; }

void MWCheckSafeFileName(std::string_view kind, const BXString* name) {
    const char* problem = fileNameProblem(name);
    if (!problem) return;
    // Show a NUL as \0 so that the message stays one readable line.
    std::string shown;
    if (name)
        for (char c : name->view()) shown.append(c == '\0' ? std::string_view("\\0") : std::string_view(&c, 1));
    BXException::raise(BXInvalidArgumentException, "invalid %s name \"%s\": %s", kind, shown, problem);
}

}  // namespace internal
