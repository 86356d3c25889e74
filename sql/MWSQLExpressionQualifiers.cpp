// MWSQLExpressionQualifiers.cpp - the SQL conditions that qualifiers are made of.
//
// A key-value condition is "column operator value": the column through its attribute's read
// format, the value as a literal or a bind variable. Like patterns are shell patterns ("*", "?",
// a backslash for a plain character; control/MWShellPattern.h) turned into LIKE syntax; a "%",
// "_" or escape character meant literally is preceded by the escape character, and the condition
// then declares it with "ESCAPE '\'", which every database reads (the bracket form "[%]" is
// not read by SQLite or PostgreSQL).
#include "sql/MWSQLExpression.h"

#include "sql/MWQualifierSQLGeneration.h"
#include "sql/internal/MWSQLText.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"

#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "control/MWShellPattern.h"
#include "plinth/BXException.h"

#include <array>

namespace {

// The default LIKE escape character, and the fallback in sqlPatternFromShellPattern when it is
// handed a zero escape character.
constexpr char16_t backslash = u'\\';

// The operators, made once.
constinit const BXConstant andOperator{" AND "};
// This and andOperator carry their own spaces because sqlStringForArrayOfQualifiers appends them
// directly between members. The comparison operators below are bare because join() puts the spaces
// around them.
constinit const BXConstant orOperator{" OR "};
constinit const BXConstant isOperator{"is"};
constinit const BXConstant isNotOperator{"is not"};
constinit const BXConstant equalOperator{"="};
constinit const BXConstant notEqualOperator{"!="};
constinit const BXConstant lessOperator{"<"};
constinit const BXConstant greaterOperator{">"};
constinit const BXConstant lessOrEqualOperator{"<="};
constinit const BXConstant greaterOrEqualOperator{">="};
constinit const BXConstant likeOperator{"like"};

Ref<BXString> constant(const BXConstant& text) { return Ref<BXString>(text.get()); }

// Never returns, so columnForKey can go on using its column without a second null test. A missing
// entity is allowed and is passed to the message as a null name.
[[noreturn]] void raiseUnreachableKey(const char* operation, MWQualifier* qualifier, BXString* key, MWEntity* entity) {
    BXException::raise(BXInternalInconsistencyException,
                       "%@: attempt to generate SQL for %@ 0x%x '%@' failed because attribute identified by key '%@' "
                       "was not reachable from from entity '%@'",
                       operation, qualifier->className(), static_cast<const void*>(qualifier), qualifier, key,
                       entity ? entity->name() : nullptr);
}

// Puts one space on each side of the middle part, which is the 2 in the reserve: "AGE", ">" and
// "30" give "AGE > 30". The result is a copy, so callers may pass views of temporaries that live
// only until the call's full expression ends.
std::string join(std::string_view left, std::string_view middle, std::string_view right) {
    std::string text;
    text.reserve(left.size() + middle.size() + right.size() + 2);
    text += left;
    text += ' ';
    text += middle;
    text += ' ';
    text += right;
    return text;
}

}  // namespace

// The column of a qualifier key through the read format of the attribute at the key.
static Ref<BXString> columnForKey(MWSQLExpression* expression, BXString* key, const char* operation,
                                  MWQualifier* qualifier) {
    // A null column means the key leads to no attribute, which raises here rather than letting a
    // condition without a left side reach the SQL text.
    Ref<BXString> column = expression->sqlStringForAttributeNamed(key);
    if (!column) raiseUnreachableKey(operation, qualifier, key, expression->entity());
    MWAttribute* attribute = expression->_attributeForKeyPath(key);
    BXString* format = attribute ? attribute->readFormat() : nullptr;
    // Without a read format the column stands as it is; otherwise the format is wrapped around it,
    // so a condition compares the same form of the column that the format describes.
    if (internal::MWIsBlankSQLText(format)) return column;
    return MWSQLExpression::formatSQLString(column, format);
}

// The control layer's operator kind of a selector, found among the operators' interned selectors
// without comparing names.
static MWQualifierOperatorKind operatorKindOf(BXSelector selector) {
    // Other serves as the number of real kinds, so it must stay the last enumerator and the kinds
    // before it must be numbered from 0 without gaps. The index in the table is then the kind
    // itself.
    constexpr auto count = static_cast<size_t>(MWQualifierOperatorKind::Other);
    // Filled on the first call and kept, so later calls only compare selectors.
    static const auto selectors = [] {
        std::array<BXSelector, count> interned;
        for (size_t kind = 0; kind < count; ++kind)
            interned[kind] = MWSelectorForQualifierOperator(static_cast<MWQualifierOperatorKind>(kind));
        return interned;
    }();
    for (size_t kind = 0; kind < count; ++kind)
        if (selectors[kind] == selector) return static_cast<MWQualifierOperatorKind>(kind);
    return MWQualifierOperatorKind::Other;
}

// Takes one of two paths. A like whose value is a string has its shell pattern converted and may
// get an ESCAPE clause; everything else, including a like with a non-string value, is written as
// column, operator and value with no conversion.
Ref<BXString> MWSQLExpression::sqlStringForKeyValueQualifier(MWKeyValueQualifier* qualifier) {
    BXString* key = qualifier->key();
    Ref<BXString> column = columnForKey(this, key, "sqlStringForKeyValueQualifier:", qualifier);
    MWQualifierOperatorKind kind = qualifier->operatorKind();
    BXObject* value = qualifier->value();
    bool isLike = kind == MWQualifierOperatorKind::Like || kind == MWQualifierOperatorKind::CaseInsensitiveLike;
    auto pattern = isLike ? BXCast<BXString>(value) : nullptr;
    if (!pattern) {
        if (kind == MWQualifierOperatorKind::CaseInsensitiveLike)
            return sqlStringForValueCaseInsensitiveLikeKey(sqlStringForValue(value, key), column);
        return make<BXString>(join(column->view(), sqlStringForSelector(qualifier->selector(), value)->view(),
                                   sqlStringForValue(value, key)->view()));
    }

    // Read once, so that the pattern and the ESCAPE clause are sure to use the same character.
    char16_t escape = likeEscapeCharacter();
    Ref<BXString> likePattern = sqlPatternFromShellPattern(pattern, escape);
    Ref<BXString> condition;
    // Uppercasing follows the conversion, so "ab*" becomes "ab%" and then "AB%". The column's side
    // of the comparison is left to sqlStringForValueCaseInsensitiveLikeKey.
    if (kind == MWQualifierOperatorKind::CaseInsensitiveLike)
        condition =
            sqlStringForValueCaseInsensitiveLikeKey(sqlStringForValue(likePattern->simpleUppercaseString(), key), column);
    else
        condition = make<BXString>(join(column->view(), sqlStringForSelector(qualifier->selector(), value)->view(),
                                        sqlStringForValue(likePattern, key)->view()));
    // The escape character stands in the converted pattern only where it escapes something.
    Ref<BXString> escapeText = BXString::stringWithUTF16(std::u16string_view(&escape, 1));
    // The search is in the converted pattern, not in the condition, whose text also holds the
    // column and may hold a bind variable in place of the pattern. "ab*" becomes "ab%" and needs
    // no clause; "5%*" becomes "5\%%" and gets one.
    if (likePattern->view().find(escapeText->view()) == std::string_view::npos) return condition;
    return withEscapeClause(condition, escapeText);
}

// The clause is appended at the very end, so the condition passed in must end with its like
// pattern. The escape character goes through formatStringValue to become an SQL string literal.
Ref<BXString> MWSQLExpression::withEscapeClause(BXString* condition, BXString* escapeText) {
    std::string text(condition->view());
    text += " ESCAPE ";
    text += formatStringValue(escapeText)->view();
    return make<BXString>(std::move(text));
}

// Both keys go through columnForKey, so each side gets its own read format and either one raises
// if it is unreachable.
Ref<BXString> MWSQLExpression::sqlStringForKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier) {
    const char* operation = "sqlStringForKeyComparisonQualifier:";
    Ref<BXString> left = columnForKey(this, qualifier->leftKey(), operation, qualifier);
    Ref<BXString> right = columnForKey(this, qualifier->rightKey(), operation, qualifier);
    MWQualifierOperatorKind kind = qualifier->operatorKind();
    // No value is known here, so nullptr goes to sqlStringForSelector, which then picks "=" or
    // "!=" and not "is" or "is not".
    if (kind != MWQualifierOperatorKind::Like && kind != MWQualifierOperatorKind::CaseInsensitiveLike)
        return make<BXString>(
            join(left->view(), sqlStringForSelector(qualifier->selector(), nullptr)->view(), right->view()));
    // The right column holds a shell pattern, as in memory; the database is given it in LIKE syntax.
    Ref<BXString> pattern = sqlPatternForShellPatternColumn(right);
    // The pattern is known only to the database, so it is uppercased there by an SQL function, not
    // in memory as for a key-value qualifier.
    Ref<BXString> condition =
        kind == MWQualifierOperatorKind::CaseInsensitiveLike
            ? sqlStringForValueCaseInsensitiveLikeKey(sqlStringForUppercase(pattern), left)
            : make<BXString>(join(left->view(), constant(likeOperator)->view(), pattern->view()));
    // The clause is always added, since the column's contents can't be searched for an escape
    // character here. SQL from sqlPatternForShellPatternColumn must therefore escape with
    // likeEscapeCharacter().
    char16_t escape = likeEscapeCharacter();
    return withEscapeClause(condition, BXString::stringWithUTF16(std::u16string_view(&escape, 1)));
}

// This version always raises, so a like between two keys needs an expression class that supplies
// its own. Other key comparisons don't come here.
Ref<BXString> MWSQLExpression::sqlPatternForShellPatternColumn(BXString* columnSQL) {
    BXException::raise(BXStr("MWGeneralAdaptorException"),
                       "%s: a like between two keys reads the right column as a shell pattern, and expression class "
                       "%@ has no SQL that turns a column's shell pattern into a LIKE pattern (column %@)",
                       "sqlPatternForShellPatternColumn:", className(), columnSQL);
}

Ref<BXString> MWSQLExpression::sqlStringForConjoinedQualifiers(BXArray* qualifiers) {
    return sqlStringForArrayOfQualifiers(qualifiers, andOperator.get());
}

Ref<BXString> MWSQLExpression::sqlStringForDisjoinedQualifiers(BXArray* qualifiers) {
    return sqlStringForArrayOfQualifiers(qualifiers, orOperator.get());
}

// Joins the SQL of the members and returns null when none yields text. "a = 1" and "b = 2" with "
// OR " give "(a = 1 OR b = 2)", whose parentheses keep the group whole inside an enclosing AND; a
// single member comes back without added parentheses.
Ref<BXString> MWSQLExpression::sqlStringForArrayOfQualifiers(BXArray* qualifiers, BXString* operation) {
    // Written after an opening parenthesis, which stays when two or more members were joined.
    std::string text;
    // Only an estimate to save reallocations; longer members simply make the text grow.
    text.reserve(2 + 48 * (qualifiers ? qualifiers->count() : 0));
    text += '(';
    size_t joined = 0;
    for (MWQualifier* qualifier : BXEach<MWQualifier>(qualifiers)) {
        Ref<BXString> member = sqlStringForSQLExpression(qualifier, this);
        // Skipped before joined is raised, so a blank member leaves no stray operator behind and
        // doesn't count towards the parentheses.
        if (internal::MWIsBlankSQLText(member)) continue;
        if (joined++ > 0 && operation) text += operation->view();
        text += member->view();
    }
    if (joined == 0) return nullptr;
    // Drops the opening parenthesis written at the start.
    if (joined == 1) return make<BXString>(text.substr(1));
    text += ')';
    return make<BXString>(std::move(text));
}

// The parentheses are always added, because "not" binds tighter than AND and OR and the inner text
// may come without its own. A blank inner condition gives null, so "not ()" is never written and
// an enclosing group skips it.
Ref<BXString> MWSQLExpression::sqlStringForNegatedQualifier(MWQualifier* qualifier) {
    Ref<BXString> inner = sqlStringForSQLExpression(qualifier, this);
    if (internal::MWIsBlankSQLText(inner)) return nullptr;
    return make<BXString>("not (" + inner->utf8() + ")");
}

Ref<BXString> MWSQLExpression::sqlStringForSelector(BXSelector selector, BXObject* value) {
    // Only the MWNull object counts as null and turns "=" into "is"; a nullptr value keeps the
    // plain operator.
    bool isNull = value == MWNull::null();
    switch (operatorKindOf(selector)) {
    case MWQualifierOperatorKind::Equal: return constant(isNull ? isOperator : equalOperator);
    case MWQualifierOperatorKind::NotEqual: return constant(isNull ? isNotOperator : notEqualOperator);
    case MWQualifierOperatorKind::LessThan: return constant(lessOperator);
    case MWQualifierOperatorKind::GreaterThan: return constant(greaterOperator);
    case MWQualifierOperatorKind::LessThanOrEqual: return constant(lessOrEqualOperator);
    case MWQualifierOperatorKind::GreaterThanOrEqual: return constant(greaterOrEqualOperator);
    case MWQualifierOperatorKind::Like:
    case MWQualifierOperatorKind::CaseInsensitiveLike: return constant(likeOperator);
    case MWQualifierOperatorKind::Other: break;
    }
    // Reached only for selectors outside the operator kinds. doesContain: is written like
    // equality, and any other selector raises.
    static const BXSelector doesContain = BXSelectorFromString("doesContain:");
    if (selector == doesContain) return constant(isNull ? isOperator : equalOperator);
    BXException::raise(BXInternalInconsistencyException, "%s:  Unknown operator.", "sqlStringForSelector:value:");
}

// The value's SQL comes first and the column second. This version always raises, so
// case-insensitive likes need an expression class that supplies the SQL.
Ref<BXString> MWSQLExpression::sqlStringForValueCaseInsensitiveLikeKey(BXString*, BXString*) {
    BXException::raise(BXStr("MWGeneralAdaptorException"),
                       "MWSQLExpression: unable to generate SQL for case insensitive LIKE query.  Your database must "
                       "support the 'UPPER' function");
}

// Expects finished SQL, not a raw value: "T.NAME" becomes "upper(T.NAME)".
Ref<BXString> MWSQLExpression::sqlStringForUppercase(BXString* textSQL) { return BXStr("upper(" + textSQL->utf8() + ")"); }

// Both like paths ask here for the character they escape with and declare, so a class that
// replaces it changes the two together.
char16_t MWSQLExpression::likeEscapeCharacter() { return backslash; }

// Uses the backslash whatever likeEscapeCharacter() returns, so an ESCAPE clause for this result
// must name the backslash.
Ref<BXString> MWSQLExpression::sqlPatternFromShellPattern(const BXString* pattern) {
    return sqlPatternFromShellPattern(pattern, backslash);
}

// Converts one character at a time: with a backslash as escape, "a*_?\*" becomes "a%\__*". The
// star turns into "%", the literal "_" is escaped, "?" turns into "_", and the escaped star stays
// a plain star. A null pattern gives null.
Ref<BXString> MWSQLExpression::sqlPatternFromShellPattern(const BXString* pattern, char16_t escapeCharacter) {
    if (!pattern) return nullptr;
    char32_t escape = escapeCharacter ? escapeCharacter : backslash;
    std::u32string characters = pattern->characters();
    std::u32string out;
    out.reserve(characters.size() + characters.size() / 4 + 2);
    size_t index = 0;
    bool isPatternCharacter = false;
    // Each call moves index past what it read and sets isPatternCharacter, which tells a wildcard
    // from the same character meant literally; a zero character ends the loop.
    while (char32_t c = internal::MWFNextCharacterInPattern(characters, index, isPatternCharacter)) {
        if (isPatternCharacter) {
            if (c == U'*')
                out += U'%';
            else if (c == U'?')
                out += U'_';
            continue;
        }
        // The escape character must itself be escaped, or the database would read it as escaping
        // what follows. With "!" as escape, a literal "!" becomes "!!" while a literal backslash
        // goes out unchanged.
        if (c == U'%' || c == U'_' || c == escape) out += escape;
        out += c;
    }
    return BXString::stringWithCharacters(out.data(), out.size());
}
