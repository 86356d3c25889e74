// MWSQLValuesTest.cpp - literals, formats, like patterns, bind variables and the SQL of
// qualifier kinds.
#include "MWSQLFixtures.h"

#include "sql/MWQualifierSQLGeneration.h"
#include "sql/MWSQLExtras.h"

#include "control/MWNull.h"
#include "control/MWQualifier.h"
#include "plinth/BXData.h"
#include "plinth/BXDate.h"
#include "plinth/BXDecimalNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>

// An expression class that must bind every value, whatever the process-wide switch says.
class MWMustBindTestExpression : public MWBindingTestExpression {
    // Both answers matter together: with shouldUseBindVariableForAttribute saying no, a
    // placeholder in the result can come only from the stronger mustUseBindVariableForAttribute.
    BX_CLASS(MWMustBindTestExpression, MWBindingTestExpression)
    bool shouldUseBindVariableForAttribute(MWAttribute*) override { return false; }
    bool mustUseBindVariableForAttribute(MWAttribute*) override { return true; }
};
BX_DEFINE_CLASS(MWMustBindTestExpression, MWBindingTestExpression)

// A qualifier kind of another layer that has no SQL of its own.
class MWWithoutSQLTestQualifier : public MWQualifier {
    BX_CLASS(MWWithoutSQLTestQualifier, MWQualifier)
    MWTruthValue truthValueForObject(BXObject*) const override { return MWTruthValue::True; }
    // A null exception means the keys are accepted for whatever entity is given.
    Ref<BXException> validateKeysWithRootClassDescription(MWClassDescription*) const override { return nullptr; }
    void appendDescription(std::string& out) const override { out += "always"; }
    void print(std::ostream& out, unsigned) const override { out << "always\n"; }
};
BX_DEFINE_CLASS(MWWithoutSQLTestQualifier, MWQualifier)

namespace {

// Null and empty strings stay apart: a null string gives "(none)", an empty one gives "". The
// qualifier tests below rely on this to tell "no condition at all" from an empty text.
std::string text(const BXString* string) { return string ? string->utf8() : "(none)"; }

// The text, or "raises Name: reason".
std::string literalOf(const std::function<Ref<BXString>()>& make) {
    // The closure fills result as a side effect while raised watches for an exception. When one is
    // raised, result stays empty and the failure text is returned instead, so a single string
    // comparison covers both outcomes and a table can mix them freely.
    std::string result;
    std::string failure = raised([&] { result = text(make()); });
    return failure == "(nothing raised)" ? result : "raises " + failure;
}

// Covers three outcomes of formatValue. Text is wrapped in single quotes with inner quotes
// doubled, so it's becomes 'it''s' and a quote inside the value cannot end the literal. Finite
// numbers and MWNull are written bare. Values that have no literal form raise an exception instead
// of yielding questionable SQL.
TEST(MWSQLValuesTest, LiteralsCannotLeaveTheirQuotes) {
    Firm firm;
    auto expression = make<MWSQLExpression>();
    expression->initWithEntity(firm.entity("Employee"));
    MWAttribute* photo = firm.entity("Employee")->attributeNamed("photo");
    MWAttribute* hireDate = firm.entity("Employee")->attributeNamed("hireDate");
    uint8_t bytes[] = {0x0A, 0xFF};
    struct {
        // The attribute serves the error text here: with nullptr the message says "for no
        // attribute", otherwise it names the attribute and its entity. The literal column holds
        // either the expected SQL or the whole "raises ..." text built by literalOf.
        Ref<BXObject> value;
        MWAttribute* attribute;
        std::string literal;
    } cases[] = {
        {BXStr("it's"), nullptr, "'it''s'"},
        {BXStr("x'; DROP TABLE t; --"), nullptr, "'x''; DROP TABLE t; --'"},
        {BXStr(""), nullptr, "''"},
        {BXNumber::numberWithInt(-42), nullptr, "-42"},
        {BXNumber::numberWithDouble(0.1), nullptr, "0.1"},
        {BXDecimalNumber::decimalNumberWithString("1234.50"), nullptr, "1234.50"},
        {BXNumber::numberWithBool(true), nullptr, "1"},
        {MWNull::null(), nullptr, "NULL"},
        {BXNumber::numberWithDouble(NAN), nullptr, "raises BXInvalidArgumentException: the number nan for no attribute has no SQL literal"},
        {BXNumber::numberWithDouble(-INFINITY), photo, "raises BXInvalidArgumentException: the number -inf for attribute \"photo\" of entity \"Employee\" has no SQL literal"},
        {BXDecimalNumber::notANumber(), nullptr, "raises BXInvalidArgumentException: the number NaN for no attribute has no SQL literal"},
        {BXData::dataWithBytes(bytes, 2), photo,
         "raises BXInvalidArgumentException: data for attribute \"photo\" of entity \"Employee\" has no SQL literal in "
         "class \"MWSQLExpression\"; the adaptor's expression class must bind it or write its literal"},
        {BXDate::dateWithTimeIntervalSince1970(0), hireDate,
         "raises BXInvalidArgumentException: a date for attribute \"hireDate\" of entity \"Employee\" has no SQL "
         "literal in class \"MWSQLExpression\"; the adaptor's expression class must bind it or write its literal"},
        {BXArray::array(), nullptr,
         "raises BXInvalidArgumentException: a value of class \"BXArray\" for no attribute has no SQL literal"},
    };
    // The trace prints the expected literal, which identifies the failing row because the loop
    // gives each row the same source line.
    for (auto& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(literalOf([&] { return expression->formatValue(c.value, c.attribute); }), c.literal);
    }
    // A null string is a caller's mistake and raises, whereas the MWNull object above is a proper
    // value that is written as NULL.
    EXPECT_EQ(literalOf([] { return MWSQLExpression::formatStringValue(nullptr); }),
              "raises BXInternalInconsistencyException: formatStringValue: -- invoked with nil value");
}

// Shows how a read or write format wraps a piece of SQL, here t0.A. Both %V and %P are replaced by
// it, %% gives one percent sign, and a null or blank format returns it unchanged. The conversions
// are case-sensitive, so %v and %p raise. A format without a conversion drops the SQL: "100%"
// yields just 100%, its final lone percent sign being kept.
TEST(MWSQLValuesTest, FormatsWrapTheirSQL) {
    struct {
        const char* format;
        const char* result;
    } cases[] = {
        {nullptr, "t0.A"},
        {" \n\t", "t0.A"},
        {"upper(%V)", "upper(t0.A)"},
        {"%P + 1", "t0.A + 1"},
        {"%V%%", "t0.A%"},
        {"100%", "100%"},
        {"%v", "raises BXInvalidArgumentException: formatSQLString:format:: invalid conversion specification: %v\n"},
        {"trim(%p)", "raises BXInvalidArgumentException: formatSQLString:format:: invalid conversion specification: %p\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "(none)");
        EXPECT_EQ(literalOf([&] {
                      // The string made from c.format is a temporary that lives until the end of
                      // the return expression, so the raw pointer taken with get() stays valid
                      // during the call.
                      return MWSQLExpression::formatSQLString(BXStr("t0.A"), c.format ? BXStr(c.format).get() : nullptr);
                  }),
                  c.result);
    }
}

// The wildcards * and ? become % and _, while % and _ already in the text get the escape character
// in front, as does the escape character itself. With ! as escape, a!b%_ turns into a!!b!%!_. A
// backslash before * or ? makes it an ordinary character and is itself dropped; a backslash at the
// very end stands for itself and is doubled. Brackets have no special meaning, so the star in [*]
// is still a wildcard.
TEST(MWSQLValuesTest, ShellPatternsBecomeLikePatterns) {
    struct {
        const char* pattern;
        char16_t escape;
        const char* like;
    } cases[] = {
        {"a*b?", u'\\', "a%b_"},
        {"100%", u'\\', R"(100\%)"},
        {"snake_case", u'\\', R"(snake\_case)"},
        {R"(a\*b\?)", u'\\', "a*b?"},
        {R"(back\\slash)", u'\\', R"(back\\slash)"},
        {"[*]", u'\\', "[%]"},
        {"a!b%_", u'!', "a!!b!%!_"},
        {R"(keep\)", u'\\', R"(keep\\)"},
        {"", u'\\', ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(text(MWSQLExpression::sqlPatternFromShellPattern(BXStr(c.pattern), c.escape)), c.like);
    }
    // Without a second argument the escape is a backslash. The percent sign of 5%* is data and
    // becomes \%, then the star becomes a bare %, which gives 5\%%.
    EXPECT_EQ(text(MWSQLExpression::sqlPatternFromShellPattern(BXStr("5%*"))), R"(5\%%)");
    // Each of the 1000 percent signs needs an escape, so the result is exactly twice as long as
    // the input, the largest growth this conversion shows.
    std::string longPattern(1000, '%');
    EXPECT_EQ(text(MWSQLExpression::sqlPatternFromShellPattern(BXStr(longPattern))).size(), 2000u)
        << "patterns beyond any fixed buffer";
}

TEST(MWSQLValuesTest, WithoutUserDefaultsValuesAreBoundAndNamesAreNotQuoted) {
    // Neither "MWAdaptorUseBindVariables" nor "MWAdaptorQuotesExternalNames" is set for the tests,
    // and every test that changes a switch puts it back.
    EXPECT_TRUE(MWSQLExpression::useBindVariables());
    // The schema tests compare unquoted names and so depend on this default as well.
    EXPECT_FALSE(MWSQLExpression::useQuotedExternalNames());
}

// Follows bound values from sqlStringForValue, which returns a placeholder and records the value,
// to the list of bindings that description and print show. The later parts change the process-wide
// switch and the expression class to show which of them decides.
TEST(MWSQLValuesTest, ValuesAreBoundWhereTheClassAsks) {
    Firm firm;
    MWEntity* employee = firm.entity("Employee");
    Ref<MWSQLExpression> binding = MWSQLExpression::expressionOfClass(MWBindingTestExpression::staticClass());
    binding->initWithEntity(employee);
    EXPECT_EQ(text(binding->sqlStringForValue(BXStr("Ann"), BXStr("firstName"))), "?");
    EXPECT_EQ(text(binding->sqlStringForValue(MWNull::null(), BXStr("firstName"))), "NULL");
    EXPECT_EQ(text(binding->sqlStringForValue(BXStr("Sales"), BXStr("department.name"))), "?");
    // Three values were formatted but two are recorded, in call order, because MWNull is written
    // as NULL and takes no placeholder. The binding for department.name carries the name of the
    // attribute at the end of the path. Order matters, since placeholders are all the same "?" and
    // can be matched to values by position alone.
    EXPECT_EQ(bindingsText(binding), "firstName='Ann', name='Sales'");
    // Stops the test on a null list, which the next line would dereference.
    ASSERT_TRUE(binding->bindVariableDictionaries());
    EXPECT_EQ(binding->bindVariableDictionaries()->count(), 2u);
    EXPECT_EQ(binding->description()->utf8(), R"(<MWBindingTestExpression: "" withBindings:{firstName = Ann; name = Sales; }>)");
    std::ostringstream tree;
    // Level 1 indents the first line by two spaces and the nested lines by four. No statement was
    // ever built, so print says "(none)" where description shows empty quotes.
    binding->print(tree, 1);
    EXPECT_EQ(tree.str(),
              "  MWBindingTestExpression (Employee)\n"
              "    statement: (none)\n"
              "    binding 1: firstName = Ann\n"
              "    binding 2: name = Sales\n");

    // A class that must bind binds also with the switch off, and never binds MWNull.
    {
        // The guard is confined to this block, so the switch is off for these two checks and not
        // for the rest of the test.
        MWSQLSwitchGuard literals(MWSQLExpression::useBindVariables, MWSQLExpression::setUseBindVariables, false);
        Ref<BXString> statement = MWSQLExpression::insertStatementForRow(
                                      BXDictionary::dictionaryWithPairs({{BXStr("lastName"), BXStr("Li")},
                                                                         {BXStr("managerID"), MWNull::null()}}),
                                      employee, MWMustBindTestExpression::staticClass())
                                      ->statement();
        // Li is replaced by a placeholder although the switch is off, and the null stays in the
        // text. The doubled spaces belong to the expected statement and must match exactly.
        EXPECT_EQ(text(statement), "INSERT INTO  EMPLOYEE (LAST_NAME, MANAGER_ID)  VALUES  (?, NULL)");
        // This is the same object that returned "?" for Ann earlier. The switch is therefore
        // consulted for each value, not fixed when the expression is created.
        Ref<BXString> literal = binding->sqlStringForValue(BXStr("Ann"), BXStr("firstName"));
        EXPECT_EQ(text(literal), "'Ann'") << "with the switch off, the binding class writes literals";
    }

    auto plain = make<MWSQLExpression>();
    // An expression that has bound nothing answers null rather than an empty list, and its
    // description leaves out the withBindings part.
    EXPECT_EQ(plain->bindVariableDictionaries(), nullptr);
    EXPECT_EQ(plain->description()->utf8(), R"(<MWSQLExpression: "">)");
    std::string failure = raised([&] { plain->bindVariableDictionaryForAttribute(nullptr, BXStr("x")); });
    // The prefix is exactly 75 characters long: 32 for the exception name, 2 for the colon and
    // space, and 41 for the selector. The wording after it is left open, so a change to either
    // name needs a new length here.
    EXPECT_EQ(failure.substr(0, 75),
              "BXInternalInconsistencyException: bindVariableDictionaryForAttribute:value:");
}

// These forms are raw text, not SQL: the quote in it's comes back neither doubled nor enclosed.
// Code that needs a literal has to go through formatValue instead.
TEST(MWSQLValuesTest, TextFormsOfValuesAreNoLiterals) {
    uint8_t bytes[] = {0x0A, 0xFF};
    Ref<BXData> data = BXData::dataWithBytes(bytes, 2);
    // Each byte gives two uppercase digits, so 0x0A keeps its leading zero and the length is twice
    // the byte count.
    EXPECT_EQ(text(hexString(data)), "0AFF");
    EXPECT_EQ(text(hexString(BXData::data())), "");
    BXSelector sqlStringSelector = BXSelectorFromString("sqlString");
    // The selector is looked up by name on data, text and number objects alike, and the cast turns
    // the general object it returns back into a string.
    EXPECT_EQ(text(BXCast<BXString>(data->performSelector(sqlStringSelector))), "0AFF");
    EXPECT_EQ(text(BXCast<BXString>(BXStr("it's")->performSelector(sqlStringSelector))), "it's");
    EXPECT_EQ(text(BXCast<BXString>(BXNumber::numberWithInt(7)->performSelector(sqlStringSelector))), "7");
}

// Empty qualifiers are the delicate part: they yield a null string, not an empty one, and compound
// qualifiers must leave such members out or they would produce a dangling AND or NOT.
TEST(MWSQLValuesTest, QualifierKindsGiveTheirConditions) {
    Firm firm;
    auto expression = make<MWSQLExpression>();
    expression->initWithEntity(firm.entity("Employee"));
    expression->setUseAliases(true);
    Ref<MWQualifier> real = MWQualifier::qualifierWithQualifierFormat("lastName = 'a'");
    // A conjunction without members is the simplest qualifier that has no condition.
    Ref<MWQualifier> blank = MWAndQualifier::qualifierWithQualifierArray(BXArray::array());
    auto conjoin = [](std::initializer_list<BXObject*> members) {
        return MWAndQualifier::qualifierWithQualifierArray(BXArray::arrayWithObjects(members));
    };
    // The blank member vanishes, and with one condition left neither AND nor parentheses are
    // written. Two real members, as in the next check, get both.
    EXPECT_EQ(text(sqlStringForSQLExpression(conjoin({real, blank}), expression)), "t0.LAST_NAME = 'a'");
    EXPECT_EQ(text(sqlStringForSQLExpression(conjoin({real, real}), expression)),
              "(t0.LAST_NAME = 'a' AND t0.LAST_NAME = 'a')");
    EXPECT_EQ(text(sqlStringForSQLExpression(blank, expression)), "(none)");
    // Negating nothing also gives nothing, so no NOT is left without an operand.
    EXPECT_EQ(text(sqlStringForSQLExpression(MWNotQualifier::qualifierWithQualifier(blank), expression)), "(none)");
    Ref<BXObject> byName = real->performSelector(BXSelectorFromString("sqlStringForSQLExpression:"), {expression});
    EXPECT_EQ(text(BXCast<BXString>(byName)), "t0.LAST_NAME = 'a'");

    auto other = make<MWWithoutSQLTestQualifier>();
    std::string failure = raised([&] { sqlStringForSQLExpression(other, expression); });
    // Searches for part of the message, which must name both the concrete class and the abstract
    // one so that the implementer knows where the operation is lacking.
    EXPECT_NE(failure.find("class \"MWWithoutSQLTestQualifier\" must implement this operation of its abstract "
                           "superclass \"MWQualifier\""),
              std::string::npos)
        << failure;

    struct {
        const char* selector;
        // MWNull and a null pointer differ here. MWNull is an actual null value, so equality turns
        // into "is" and inequality into "is not"; a null pointer gives the plain operator, as "="
        // for isEqualTo: shows.
        BXObject* value;
        const char* sql;
    } operators[] = {
        {"isEqualTo:", MWNull::null(), "is"},       {"isEqualTo:", nullptr, "="},
        {"doesContain:", MWNull::null(), "is"},     {"isNotEqualTo:", MWNull::null(), "is not"},
        {"isNotEqualTo:", nullptr, "!="},           {"isLessThan:", nullptr, "<"},
        {"isGreaterThan:", nullptr, ">"},           {"isLessThanOrEqualTo:", nullptr, "<="},
        {"isGreaterThanOrEqualTo:", nullptr, ">="}, {"isLike:", nullptr, "like"},
        {"isCaseInsensitiveLike:", nullptr, "like"},
    };
    for (auto& c : operators) {
        SCOPED_TRACE(c.selector);
        // Both like selectors give the same "like", so a case-insensitive comparison cannot be
        // recognised from the operator alone.
        EXPECT_EQ(text(expression->sqlStringForSelector(BXSelectorFromString(c.selector), c.value)), c.sql);
    }
}

}  // namespace
