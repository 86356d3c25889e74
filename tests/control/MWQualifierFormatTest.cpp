// MWQualifierFormatTest.cpp - the qualifier text form: parsing, printing, arguments and errors.
#include "control/MWControl.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Tests the text form of qualifiers in both directions: texts are parsed into qualifier trees, and
// the trees are checked for printed text, structure, equality and hash. Tables of cases drive much
// of the work, with a trace that names the failing row. Texts that should fail run through
// parseError(), which turns the raised exception into its reason so that whole messages can be
// compared. Later tests turn to the operator table, the constructors, calls by name, the indented
// print and the visitor, using parsed qualifiers as input where they need a tree.
Ref<MWQualifier> parse(std::string_view text) { return MWQualifier::qualifierWithQualifierFormat(text); }

// The reason of the parse error that `parsing` raises, or "" when it raises none.
template <class F>
std::string parseError(F parsing) {
    // Exceptions outside the BXException family are not caught here, so they leave the helper and
    // fail the calling test.
    try {
        parsing();
    } catch (const BXException& e) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return a string. A wrong exception name is recorded as a failure, and the reason still
        // goes back for comparison.
        EXPECT_TRUE(e.hasName(BXParseErrorException)) << e.reason()->utf8();
        return e.reason()->utf8();
    }
    // An accepted text gives an empty reason, so a test that expects a message fails on the
    // comparison.
    return "";
}

// Each text parses, prints as expected, and the printed text parses back to an equal qualifier.
struct RoundTrip {
    const char* text;
    // The one spelling the printer chooses. It has to be stable: parsing it and printing again
    // gives the same text.
    const char* printed;
};

// Each text is read as a format although no arguments follow, so a plain percent sign is written
// twice, and it prints twice as well. Numbers keep their written scale (2.0 stays 2.0), while an
// exponent is worked out where the decimal range allows it (1e3 prints as 1000). C++ escaping
// comes on top of the qualifier's own: "O\\'Brien" here is O\'Brien to the parser.
const RoundTrip roundTrips[] = {
    // Every operator and its spellings.
    {"name = 'Smith'", "name = 'Smith'"},
    {"name == \"Smith\"", "name = 'Smith'"},
    {"age != 30", "age != 30"},
    {"age <> 30", "age != 30"},
    {"salary < 1000.5", "salary < 1000.5"},
    {"salary <= -2", "salary <= -2"},
    {"salary > 1e3", "salary > 1000"},
    {"salary >= 2.0", "salary >= 2.0"},
    {"name like 'A*'", "name like 'A*'"},
    {"name LIKE 'a?c'", "name like 'a?c'"},
    {"name caseinsensitivelike 's*'", "name caseInsensitiveLike 's*'"},
    {"name isEqualTo: 'x'", "name = 'x'"},
    {"tags doesContain: 'x'", "tags doesContain: 'x'"},
    // Literals: nil, booleans, big and Unicode.
    {"department.name = nil", "department.name = nil"},
    {"manager = NULL", "manager = nil"},
    {"isActive = TRUE and isGone = false", "isActive = true and isGone = false"},
    {"big = 9223372036854775808", "big = 9223372036854775808"},
    {"huge < 1e999", "huge < 1e999"},
    {"tiny > -1e-200", "tiny > -1e-200"},  // beyond the decimal range, a double
    {"tiny = -1e-400", "tiny = 0.0"},      // beyond a double too: zero, and a zero has no sign
    {"price = 1234.50 or price = 123456789012345678901234567890", "price = 1234.50 or price = 123456789012345678901234567890"},
    {"\xe5\x90\x8d = '\xc3\xa9'", "\xe5\x90\x8d = '\xc3\xa9'"},
    // A bare word on the right is a key.
    {"salary > budget.limit", "salary > budget.limit"},
    // Precedence: not before and before or; parentheses keep their grouping.
    {"a = 1 and b = 2 or c = 3", "(a = 1 and b = 2) or c = 3"},
    {"a = 1 or b = 2 and c = 3", "a = 1 or (b = 2 and c = 3)"},
    {"not a = 1 and b = 2", "not (a = 1) and b = 2"},
    {"NOT (a = 1 OR b = 2)", "not (a = 1 or b = 2)"},
    {"(a = 1 and b = 2) and c = 3", "(a = 1 and b = 2) and c = 3"},
    {"((a = 1))", "a = 1"},
    {"not not a = 1", "not (not (a = 1))"},
    // Quoting and escapes.
    {"name = 'O\\'Brien'", "name = 'O\\'Brien'"},
    {"name = \"say \\\"hi\\\"\"", "name = 'say \"hi\"'"},
    {"path = 'a\\\\b'", "path = 'a\\\\b'"},
    {"note = 'line\\nbreak\\tend'", "note = 'line\\nbreak\\tend'"},
    {"share like '100%%'", "share like '100%%'"},
};

TEST(MWQualifierFormatTest, TextsPrintAndParseBackEqual) {
    for (const RoundTrip& c : roundTrips) {
        SCOPED_TRACE(c.text);
        Ref<MWQualifier> q = parse(c.text);
        // Blank text gives an empty reference, so both results are asserted before they are
        // dereferenced.
        ASSERT_TRUE(q);
        EXPECT_EQ(q->description()->utf8(), c.printed);
        Ref<MWQualifier> again = parse(c.printed);
        ASSERT_TRUE(again);
        // Equality and hash are checked as a pair: equal qualifiers with different hashes would be
        // lost in hashed collections.
        EXPECT_TRUE(q->isEqual(again));
        EXPECT_EQ(q->hash(), again->hash());
        // Printing must settle after one pass: age <> 30 becomes age != 30 and then stays that
        // way.
        EXPECT_EQ(again->description()->utf8(), c.printed);
    }
}

// The text reads as or(and(a = 1, b like 'x*'), not(c < d)): and binds tighter than or, and not
// takes just the comparison after it. The test walks down from the root and asserts each cast
// before using it, so a node of the wrong class stops the test there.
TEST(MWQualifierFormatTest, ParsesIntoTheExpectedTree) {
    Ref<MWQualifier> q = parse("a = 1 and b like 'x*' or not c < d");
    auto orQ = BXCast<MWOrQualifier>(q);
    ASSERT_TRUE(orQ);
    // Asserted, since the members at index 0 and 1 are read below.
    ASSERT_EQ(orQ->qualifiers()->count(), 2u);
    auto andQ = BXCast<MWAndQualifier>(orQ->qualifiers()->objectAtIndex(0));
    ASSERT_TRUE(andQ);
    auto first = BXCast<MWKeyValueQualifier>(andQ->qualifiers()->objectAtIndex(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->key()->utf8(), "a");
    // A qualifier holds its operator as a comparison selector, not as text. That is why = and ==
    // give the same qualifier.
    EXPECT_EQ(first->selector(), BXSelectorFromString("isEqualTo:"));
    EXPECT_TRUE(first->value()->isEqual(BXNumber::numberWithInt(1)));
    auto like = BXCast<MWKeyValueQualifier>(andQ->qualifiers()->objectAtIndex(1));
    ASSERT_TRUE(like);
    EXPECT_EQ(like->selector(), BXSelectorFromString("isLike:"));
    auto notQ = BXCast<MWNotQualifier>(orQ->qualifiers()->objectAtIndex(1));
    ASSERT_TRUE(notQ);
    // The unquoted d is a key, so the node compares two keys. With 'd' in quotes it would be a key
    // and a value, which is another class.
    auto comparison = BXCast<MWKeyComparisonQualifier>(notQ->qualifier());
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->leftKey()->utf8(), "c");
    EXPECT_EQ(comparison->rightKey()->utf8(), "d");
    EXPECT_EQ(comparison->selector(), BXSelectorFromString("isLessThan:"));

    // Integers are ints, other numbers exact decimals; nil is the shared null.
    EXPECT_EQ(BXCast<BXNumber>(BXCast<MWKeyValueQualifier>(parse("x = 25"))->value())->objCType(), 'i');
    // Named so that the qualifier stays alive while its value is examined below.
    Ref<MWQualifier> tenth = parse("x = 0.10");
    auto decimal = BXCast<BXDecimalNumber>(BXCast<MWKeyValueQualifier>(tenth)->value());
    ASSERT_TRUE(decimal);
    // A scale of 2 shows that the trailing zero is kept: 0.10 is not shortened to 0.1. Printing
    // 1234.50 as it was written depends on this.
    EXPECT_EQ(decimal->scale(), 2);
    EXPECT_EQ(BXCast<MWKeyValueQualifier>(parse("x = nil"))->value(), MWNull::null());
    // Structure decides equality: a differently grouped tree is another qualifier.
    EXPECT_FALSE(parse("(a = 1 and b = 2) and c = 3")->isEqual(parse("a = 1 and b = 2 and c = 3")));
    EXPECT_FALSE(parse("a = 1 and b = 2")->isEqual(parse("a = 1 or b = 2")));
    // The quotes decide the kind of the right side: b is a key and 'b' is a string, so the two
    // differ although their texts look alike.
    EXPECT_FALSE(parse("a = b")->isEqual(parse("a = 'b'")));
}

// Blank text is not a parse error. Callers get an empty reference back and have to test it before
// use.
TEST(MWQualifierFormatTest, BlankTextIsNoQualifier) {
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse(" \n\t "));
}

// Directives take the arguments in order; what they give prints as a literal that parses back.
TEST(MWQualifierFormatTest, ArgumentsFillTheDirectives) {
    struct Case {
        // Built while the table is filled, so an exception from one row ends the test before the
        // loop starts and before a trace is set.
        Ref<MWQualifier> qualifier;
        const char* printed;
    };
    // A directive's place decides its meaning. Left of the operator the argument names a key, so
    // "%@ = %@" with id twice gives the key id and the string 'id'. Inside quotes it becomes part
    // of the string: '%@*' with Sm gives 'Sm*'. Numeric directives convert: %i cuts 2.9 down to 2,
    // and %f turns 1 into 1.0. With %@ a null pointer becomes nil and a bool becomes true or
    // false.
    const Case cases[] = {
        {MWQualifier::qualifierWithQualifierFormat("name = %@", "Smith"), "name = 'Smith'"},
        {MWQualifier::qualifierWithQualifierFormat("%@ = %@", "id", "id"), "id = 'id'"},
        {MWQualifier::qualifierWithQualifierFormat("%s != %s", "kind", "a'b"), "kind != 'a\\'b'"},
        {MWQualifier::qualifierWithQualifierFormat("age > %d and ratio < %f", 30, 1), "age > 30 and ratio < 1.0"},
        {MWQualifier::qualifierWithQualifierFormat("age > %i", 2.9), "age > 2"},
        {MWQualifier::qualifierWithQualifierFormat("name like '%@*' and code = \"%d%%\"", "Sm", 7),
         "name like 'Sm*' and code = '7%%'"},
        {MWQualifier::qualifierWithQualifierFormat("share = %@", "50%"), "share = '50%%'"},
        {MWQualifier::qualifierWithQualifierFormat("%@ = %@", static_cast<const BXString*>(BXStr("k").get()), BXStr("v")),
         "k = 'v'"},
        {MWQualifier::qualifierWithQualifierFormat("v = %@ and w = %@", nullptr, true), "v = nil and w = true"},
        // One array argument is the argument list itself.
        {MWQualifier::qualifierWithQualifierFormat("n = %@", BXArray::arrayWithObject(BXStr("a")).get()), "n = 'a'"},
        {MWQualifier::qualifierWithQualifierFormat(BXStr("a = %@ or b = %@"),
                                                   BXArray::arrayWithObjects({BXStr("p"), BXNumber::numberWithInt(4)})),
         "a = 'p' or b = 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        ASSERT_TRUE(c.qualifier);
        EXPECT_EQ(c.qualifier->description()->utf8(), c.printed);
        // Once filled in, an argument is an ordinary literal, so the printed text must parse to an
        // equal qualifier without arguments. This is why the argument 50% prints as '50%%': a
        // single percent sign would be read as the start of a directive.
        EXPECT_TRUE(parse(c.printed)->isEqual(c.qualifier));
    }
}

// Malformed texts name the problem and the character position (from 1) where it is.
TEST(MWQualifierFormatTest, MalformedTextsReportWhereTheErrorIs) {
    struct Case {
        // A std::string, because the nesting row puts its text together at run time.
        std::string text;
        std::string reason;
    };
    // The position is where the offending token starts, or one past the last character when the
    // text ends too soon: "name =" has six characters, so the missing value is at 7. An
    // unterminated string is reported at its opening quote, and a directive inside a string at its
    // own percent sign. In the nesting row 300 parentheses are opened and the 201st is the one
    // reported.
    const Case cases[] = {
        {"name = 'x')", "unexpected token \")\" at position 11 in qualifier \"name = 'x')\""},
        {"name =", "expected a value or a key, found end of text at position 7 in qualifier \"name =\""},
        {"name 'x'", "expected an operator, found \"'x'\" at position 6 in qualifier \"name 'x'\""},
        {"= 5", "expected a key, found \"=\" at position 1 in qualifier \"= 5\""},
        {"5 = a", "expected a key, found \"5\" at position 1 in qualifier \"5 = a\""},
        {"(a = 1", "expected \")\", found end of text at position 7 in qualifier \"(a = 1\""},
        {"a = 1 and", "expected a key, found end of text at position 10 in qualifier \"a = 1 and\""},
        {"a = 1 b = 2", "unexpected token \"b\" at position 7 in qualifier \"a = 1 b = 2\""},
        {"a = like", "expected a value or a key, found \"like\" at position 5 in qualifier \"a = like\""},
        {"nil = 1", "expected a key, found \"nil\" at position 1 in qualifier \"nil = 1\""},
        {"name = 'abc", "unterminated string at position 8 in qualifier \"name = 'abc\""},
        {"name = 'abc\\", "unterminated string at position 8 in qualifier \"name = 'abc\\\""},
        {"a = 12abc", "invalid number \"12abc\" at position 5 in qualifier \"a = 12abc\""},
        {"a ! 1", "unexpected character \"!\" at position 3 in qualifier \"a ! 1\""},
        {"a = #", "unexpected character \"#\" at position 5 in qualifier \"a = #\""},
        {"a..b = 1", "invalid key path \"a..b\" at position 1 in qualifier \"a..b = 1\""},
        {"a. = 1", "invalid key path \"a.\" at position 1 in qualifier \"a. = 1\""},
        {"a x.y: 1", "invalid operator \"x.y:\" at position 3 in qualifier \"a x.y: 1\""},
        {"a = %x", "unknown directive \"%x\" at position 5 in qualifier \"a = %x\""},
        {"a = '%'", "unknown directive \"%'\" at position 6 in qualifier \"a = '%'\""},
        {"a = %%", "unexpected token \"%%\" outside a string at position 5 in qualifier \"a = %%\""},
        {"a = %@", "missing argument for directive \"%@\" at position 5 in qualifier \"a = %@\""},
        {"a = 'x%@'", "missing argument for directive \"%@\" at position 7 in qualifier \"a = 'x%@'\""},
        // Positions count characters, not bytes.
        {"\xc3\xa9 = 'x' )", "unexpected token \")\" at position 9 in qualifier \"\xc3\xa9 = 'x' )\""},
        {std::string(300, '(') + "a = 1", "qualifier nested too deeply at position 201 in qualifier \"" +
                                              std::string(300, '(') + "a = 1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Whole messages are compared, so a change of wording in the parser has to be made in this
        // table too.
        EXPECT_EQ(parseError([&] { parse(c.text); }), c.reason);
    }

    // The position also travels as a number in the exception's userInfo. The try is written out
    // because parseError() hands back just the reason. In this text the extra parenthesis is the
    // eighth character.
    try {
        parse("a = 'x')");
        // Without this line the test would pass when the bad text is accepted, since the checks
        // sit in the handler.
        ADD_FAILURE() << "no exception";
    } catch (const BXException& e) {
        ASSERT_TRUE(e.userInfo());
        EXPECT_TRUE(e.userInfo()->objectForKey("position")->isEqual(BXNumber::numberWithInt(8)));
    }
}

// Arguments are counted from 1, and positions refer to the format itself, not to the text with its
// arguments filled in. In "a = %@ and b = %s" the second directive starts at character 16.
TEST(MWQualifierFormatTest, ArgumentsMustMatchTheDirectives) {
    EXPECT_EQ(parseError([] { MWQualifier::qualifierWithQualifierFormat("a = %d", "x"); }),
              "argument 1 for directive \"%d\" is not a number at position 5 in qualifier \"a = %d\"");
    // %@ takes the number 1 without complaint, while %s insists on a string. The error therefore
    // names argument 2.
    EXPECT_EQ(parseError([] { MWQualifier::qualifierWithQualifierFormat("a = %@ and b = %s", 1, 2); }),
              "argument 2 for directive \"%s\" is not a string at position 16 in qualifier \"a = %@ and b = %s\"");
    // An argument used as a key is checked twice: it must be a string, which 5 is not, and it must
    // form a key path, which "a b" in the next check does not.
    EXPECT_EQ(parseError([] { MWQualifier::qualifierWithQualifierFormat("%@ = 1", 5); }),
              "argument 1 for a key is not a string at position 1 in qualifier \"%@ = 1\"");
    EXPECT_EQ(parseError([] { MWQualifier::qualifierWithQualifierFormat("%@ = 1", "a b"); }),
              "argument 1 is not a valid key path: \"a b\" at position 1 in qualifier \"%@ = 1\"");
    // Leftover arguments are an error as well. They belong to no place in the text, so this
    // message carries counts and no position.
    EXPECT_EQ(parseError([] { MWQualifier::qualifierWithQualifierFormat("a = %@", "x", "y"); }),
              "too many arguments (2 given, 1 used) for qualifier \"a = %@\"");
    EXPECT_EQ(parseError([] { MWQualifier::qualifierWithQualifierFormat("a = %@ and b = %@", "x"); }),
              "missing argument for directive \"%@\" at position 16 in qualifier \"a = %@ and b = %@\"");
}

TEST(MWQualifierFormatTest, OperatorSelectorsAndTheirTexts) {
    struct Case {
        const char* selector;
        const char* text;
    };
    const Case cases[] = {
        {"isEqualTo:", "="},         {"isNotEqualTo:", "!="},         {"isLessThan:", "<"},
        {"isLessThanOrEqualTo:", "<="}, {"isGreaterThan:", ">"},     {"isGreaterThanOrEqualTo:", ">="},
        {"isLike:", "like"},         {"isCaseInsensitiveLike:", "caseInsensitiveLike"}, {"doesContain:", "doesContain:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // Both directions are checked, so a selector and its printed text have to stay a matching
        // pair.
        EXPECT_EQ(MWQualifier::stringForOperatorSelector(BXSelectorFromString(c.selector))->utf8(), c.text);
        EXPECT_EQ(MWQualifier::operatorSelectorForString(c.text), BXSelectorFromString(c.selector));
    }
    // These spellings are read but not printed: == and <> lead to the selectors of = and !=. Word
    // operators are matched without regard to case.
    EXPECT_EQ(MWQualifier::operatorSelectorForString("=="), BXSelectorFromString("isEqualTo:"));
    EXPECT_EQ(MWQualifier::operatorSelectorForString("<>"), BXSelectorFromString("isNotEqualTo:"));
    EXPECT_EQ(MWQualifier::operatorSelectorForString("CASEINSENSITIVELIKE"), BXSelectorFromString("isCaseInsensitiveLike:"));
    // An unknown operator gives an empty selector and no exception here, so the caller has to test
    // the result.
    EXPECT_FALSE(MWQualifier::operatorSelectorForString("~"));
    // The list names each operator by its printed spelling, so == and <> are absent. So is
    // doesContain:, although the parser accepts it.
    EXPECT_TRUE(MWQualifier::allQualifierOperators()->isEqual(
        BXArray::arrayWithStrings({"=", "!=", "<", "<=", ">", ">=", "like", "caseInsensitiveLike"})));
}

TEST(MWQualifierFormatTest, ConstructorsRefuseMissingParts) {
    // True just for an exception named BXInvalidArgumentException. Normal completion and a
    // BXException of another name both count as not refused.
    auto refused = [](auto make) {
        try {
            make();
        } catch (const BXException& e) {
            return e.hasName(BXInvalidArgumentException);
        }
        return false;
    };
    // The missing key is what is refused here. The null value beside it is no cause, as the last
    // check of this test shows.
    EXPECT_TRUE(refused([] { make<MWKeyValueQualifier>()->initWithKey(nullptr, BXSelectorFromString("isEqualTo:"), nullptr); }));
    // A default-made BXSelector is empty, and a qualifier without an operator is refused like one
    // without a key.
    EXPECT_TRUE(refused([] { MWKeyValueQualifier::qualifierWithKey("a", BXSelector(), nullptr); }));
    EXPECT_TRUE(refused([] { make<MWKeyComparisonQualifier>()->initWithLeftKey(BXStr("a"), BXSelectorFromString("isEqualTo:"), nullptr); }));
    EXPECT_TRUE(refused([] { MWNotQualifier::qualifierWithQualifier(nullptr); }));
    // The member is a string that would parse, but it is not a qualifier. Members are checked for
    // their class and are not parsed for the caller.
    EXPECT_TRUE(refused([] { MWAndQualifier::qualifierWithQualifierArray(BXArray::arrayWithStrings({"a = 1"})); }));
    // A none value is the null value.
    EXPECT_EQ(MWKeyValueQualifier::qualifierWithKey("a", BXSelectorFromString("isEqualTo:"), nullptr)->value(), MWNull::null());
}

// Reaches the class and its methods by name, as callers without the C++ type would. A missing
// registration shows up here, while direct calls would still compile and work.
TEST(MWQualifierFormatTest, ParsesAndAnswersByName) {
    BXClass* cls = BXClassFromString("MWQualifier");
    ASSERT_EQ(cls, MWQualifier::staticClass());
    // The selector has two colons, so the invoker expects two arguments, in the order format and
    // then array.
    const BXInvoker* parseByName = cls->classMethodForSelector(BXSelectorFromString("qualifierWithQualifierFormat:arguments:"));
    ASSERT_TRUE(parseByName);
    Ref<BXString> format = BXStr("age > %d");
    Ref<BXArray> values = BXArray::arrayWithObject(BXNumber::numberWithInt(3));
    // Plain pointers own nothing. The named references above keep both objects alive during the
    // call.
    BXObject* arguments[] = {format, values};
    // There is no instance to call a class method on, so null stands in the receiver's place.
    Ref<BXObject> q = (*parseByName)(nullptr, arguments);
    ASSERT_TRUE(BXCast<MWKeyValueQualifier>(q));
    EXPECT_EQ(q->performSelector(BXSelectorFromString("key"))->description()->utf8(), "age");
    // Calls by name give back objects, so the selector is compared through its description.
    EXPECT_EQ(q->performSelector(BXSelectorFromString("selector"))->description()->utf8(), "isGreaterThan:");
    // Asking what an object responds to needs no key or operator, so an instance from alloc()
    // without an init call will do.
    EXPECT_TRUE(BXClassFromString("MWKeyComparisonQualifier")->alloc()->respondsToSelector(BXSelectorFromString("rightKey")));
}

TEST(MWQualifierFormatTest, PrintsAnIndentedTree) {
    std::ostringstream out;
    // Grouping nodes print their class name alone, and comparisons add their text. Each level adds
    // two spaces, so d = 'x', three levels down, starts after six.
    parse("a = 1 or not (b = c and d = 'x')")->print(out);
    EXPECT_EQ(out.str(),
              "MWOrQualifier\n"
              "  MWKeyValueQualifier a = 1\n"
              "  MWNotQualifier\n"
              "    MWAndQualifier\n"
              "      MWKeyComparisonQualifier b = c\n"
              "      MWKeyValueQualifier d = 'x'\n");
}

// What the SQL layer relies on: each kind reaches its own visitor member.
TEST(MWQualifierFormatTest, VisitorReachesEachKind) {
    // Records the walk as text. The visitor itself goes down the tree: its and, or and not members
    // call acceptVisitor() on what they hold. A visitor that left this out would see the root and
    // nothing below it.
    struct Recorder : MWQualifierVisitor {
        std::string seen;
        void visitKeyValueQualifier(MWKeyValueQualifier* q) override { seen += "kv(" + q->key()->utf8() + ")"; }
        void visitKeyComparisonQualifier(MWKeyComparisonQualifier*) override { seen += "kc"; }
        void visitAndQualifier(MWAndQualifier* q) override { visitAll("and", q->qualifiers()); }
        void visitOrQualifier(MWOrQualifier* q) override { visitAll("or", q->qualifiers()); }
        void visitNotQualifier(MWNotQualifier* q) override {
            seen += "not[";
            q->qualifier()->acceptVisitor(*this);
            seen += "]";
        }
        // The expected trace has no "other" in it, so a known kind that ends up in this fallback
        // fails the test.
        void visitOtherQualifier(MWQualifier*) override { seen += "other"; }
        void visitAll(const char* name, BXArray* members) {
            seen += std::string(name) + "[";
            // The cast is unchecked and relies on the array holding qualifiers alone.
            for (const Ref<BXObject>& m : *members) static_cast<MWQualifier*>(m.get())->acceptVisitor(*this);
            seen += "]";
        }
    } recorder;
    parse("a = 1 or not (b = c and d = 2)")->acceptVisitor(recorder);
    // The or reaches a = 1 first and then the not, which holds the and with b = c and d = 2.
    // Entries have no separator, so kc and kv(d) run together as kckv(d).
    EXPECT_EQ(recorder.seen, "or[kv(a)not[and[kckv(d)]]]");
}

}  // namespace
