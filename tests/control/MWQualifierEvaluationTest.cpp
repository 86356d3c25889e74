// MWQualifierEvaluationTest.cpp - qualifiers evaluated in memory with the meaning SQL gives them.
#include "control/MWControl.h"

#include <gtest/gtest.h>

namespace {

// The text is read as a format, so a plain percent sign has to be doubled in it: "50%%" matches
// the value "50%".
Ref<MWQualifier> parse(std::string_view text) { return MWQualifier::qualifierWithQualifierFormat(text); }

// An empty list gives an empty dictionary, and a key that is not there counts as null when a
// qualifier asks for it.
Ref<BXDictionary> record(std::initializer_list<std::pair<const char*, Ref<BXObject>>> entries) {
    auto d = BXMutableDictionary::dictionary();
    // The value comes first in this call, the reverse of the order in each pair.
    for (const auto& [key, value] : entries) d->setObject(value, key);
    return d;
}

// An employee with a null manager, a department (to-one) and two projects (to-many).
Ref<BXDictionary> employee() {
    return record({
        {"name", BXStr("Smith")},
        {"age", BXNumber::numberWithInt(30)},
        {"salary", BXNumber::numberWithDouble(5000.5)},
        {"rate", BXNumber::numberWithDouble(0.1)},
        {"price", BXDecimalNumber::decimalNumberWithString("19.99")},
        {"manager", MWNull::null()},
        {"star", BXStr("a*b")},
        {"share", BXStr("50%")},
        {"street", BXStr("Straße µ")},
        {"department", record({{"name", BXStr("Sales")}, {"budget", BXNumber::numberWithLongLong(5000)}})},
        {"projects", BXArray::arrayWithObjects({record({{"title", BXStr("Apollo")}}), record({{"title", BXStr("Gemini")}})})},
    });
}

// Short names keep the table of cases readable, with each expected value beside its text.
constexpr MWTruthValue T = MWTruthValue::True, F = MWTruthValue::False, U = MWTruthValue::Unknown;

TEST(MWQualifierEvaluationTest, EvaluatesAsTheWhereClauseWould) {
    struct Case {
        const char* text;
        MWTruthValue expected;
    };
    // Some values traced: the budget 5000 is below the salary 5000.5, so "department.budget <
    // salary" is true. "manager = 'x'" is unknown; joined by "and" with the false "age = 31" it
    // gives false, as no manager could make it true, but with the true "age = 30" it stays
    // unknown. Four backslashes in the source are two in the format and one in the pattern, which
    // makes the star plain: it matches "a*b" but not "Smith".
    const Case cases[] = {
        // Comparisons; numbers by value across kinds, strings exactly.
        {"name = 'Smith'", T}, {"name = 'smith'", F}, {"name != 'Smith'", F}, {"age = 30.0", T},
        {"age < 31", T}, {"age <= 30", T}, {"age > 30", F}, {"age >= 31", F}, {"name > 'Sm'", T},
        {"salary > age", T},
        // Decimal literals: exact against decimals, as doubles against doubles.
        {"rate = 0.1", T}, {"rate < 0.10000001", T}, {"price = 19.990", T}, {"price > 19.989", T}, {"price = 19.98", F}, {"department.budget < salary", T}, {"department.budget = salary", F},
        // Null: only "= nil" and "!= nil" test it; any other comparison with null is unknown.
        {"manager = nil", T}, {"manager != nil", F}, {"missing = nil", T}, {"name = nil", F}, {"name != nil", T},
        {"manager = 'x'", U}, {"manager != 'x'", U}, {"manager < 5", U}, {"manager like '*'", U},
        {"manager = name", U}, {"manager = missing", U}, {"manager != missing", U}, {"manager.name = nil", T},
        // Unknown through not, and, or.
        {"not (manager = 'x')", U}, {"not (manager = nil)", F},
        {"manager = 'x' or age = 30", T}, {"manager = 'x' or age = 31", U},
        {"manager = 'x' and age = 30", U}, {"manager = 'x' and age = 31", F},
        // "and" binds tighter than "or".
        {"name = 'x' and age = 1 or age = 30", T}, {"name = 'x' and (age = 1 or age = 30)", F},
        // Shell patterns: * any run, ? one character, backslash for a plain one, % is plain.
        {"name like 'S*'", T}, {"name like 'S?ith'", T}, {"name like 's*'", F}, {"name like '*'", T},
        {"name like 'Smith?'", F}, {"name like ''", F}, {"name like '*i*h'", T}, {"name like 'S*x'", F},
        {"name like 'Smith*'", T}, {"name like 'Smith**'", T}, {"name like 'Smith*?'", F},
        {"name caseInsensitiveLike 's*H'", T}, {"name caseInsensitiveLike 'SMITH'", T},
        // Upper case by the simple mapping, one character for one, as upper() in SQL.
        {"street caseInsensitiveLike 'STRAßE Μ'", T}, {"street caseInsensitiveLike 'straße µ'", T},
        {"street caseInsensitiveLike 'STRASSE*'", F},
        {"star like 'a\\\\*b'", T}, {"name like 'Sm\\\\*'", F}, {"share like '50%%'", T}, {"share like '5?%%'", T},
        {"age like '3*'", T},
        // A key path through a to-many holds when any element does.
        {"projects.title = 'Gemini'", T}, {"projects.title = 'Mercury'", F}, {"projects.title like 'A*'", T},
        {"not (projects.title = 'Mercury')", T}, {"projects.title doesContain: 'Apollo'", T},
        {"department.name = 'Sales'", T},
    };
    Ref<BXDictionary> object = employee();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<MWQualifier> q = parse(c.text);
        EXPECT_EQ(q->truthValueForObject(object), c.expected);
        // The plain evaluation has two answers for three truth values: unknown counts as not
        // selected, just like false.
        EXPECT_EQ(q->evaluateWithObject(object), c.expected == T);
    }
}

TEST(MWQualifierEvaluationTest, ToManyOfEmptyOrNullElements) {
    // With no element to hold, the comparison is false and not unknown.
    Ref<BXDictionary> none = record({{"projects", BXArray::array()}});
    EXPECT_EQ(parse("projects.title = 'x'")->truthValueForObject(none), F);
    // The first project has no title and the second is "y". Against 'x' they give unknown and
    // false, and since one element is enough, unknown or false leaves unknown.
    Ref<BXDictionary> nulls = record({{"projects", BXArray::arrayWithObjects({record({}), record({{"title", BXStr("y")}})})}});
    EXPECT_EQ(parse("projects.title = 'x'")->truthValueForObject(nulls), U);
    // True through the first project, whose missing title counts as null; the "y" beside it does
    // not matter.
    EXPECT_EQ(parse("projects.title = nil")->truthValueForObject(nulls), T);
}

TEST(MWQualifierEvaluationTest, ValuesWithoutACommonOrderAreRefused) {
    try {
        // A string and a number have no order between them, so this raises instead of giving false
        // or unknown.
        parse("name < 5")->evaluateWithObject(employee());
        ADD_FAILURE() << "no exception";
    } catch (const BXException& e) {
        EXPECT_TRUE(e.hasName(BXInvalidArgumentException));
    }
    // Equality of different kinds is simply false.
    EXPECT_FALSE(parse("name = 5")->evaluateWithObject(employee()));
    EXPECT_TRUE(parse("name != 5")->evaluateWithObject(employee()));
}

// A qualifier keeps the value it was made with: a mutable value changed later changes neither
// what it selects nor its text, equality or hash, so it stays usable as a dictionary key.
TEST(MWQualifierEvaluationTest, KeepsItsValueWhenTheCallersValueChanges) {
    auto name = BXMutableString::string();
    name->appendString("Smith");
    // Built directly from key, operator and value, while the next one gets the same value through
    // a format argument. Both ways have to keep their own copy of the text.
    Ref<MWQualifier> built = MWKeyValueQualifier::qualifierWithKey("name", MWSelectorForQualifierOperator(MWQualifierOperatorKind::Equal), name);
    Ref<MWQualifier> parsed = MWQualifier::qualifierWithQualifierFormat("name = %@", name.get());
    auto cache = BXMutableDictionary::dictionary();
    // Stored while the name is still "Smith". If the key's hash moved with the caller's string,
    // the lookup at the end would miss.
    cache->setObject(BXStr("cached"), built);
    // The caller's string now reads "Smithson"; the qualifiers must go on saying "Smith".
    name->appendString("son");
    for (const Ref<MWQualifier>& q : {built, parsed}) {
        SCOPED_TRACE(q->description()->utf8());
        EXPECT_TRUE(q->evaluateWithObject(employee()));
        EXPECT_EQ(q->description()->utf8(), "name = 'Smith'");
        EXPECT_TRUE(q->isEqual(parse("name = 'Smith'")));
        EXPECT_EQ(q->hash(), parse("name = 'Smith'")->hash());
    }
    // Looks the entry up with a separately parsed qualifier, so it is found only if both the hash
    // and the equality still match.
    EXPECT_TRUE(cache->objectForKey(parse("name = 'Smith'").get()));
}

TEST(MWQualifierEvaluationTest, FiltersArraysInOrder) {
    auto people = BXArray::arrayWithObjects({record({{"n", BXStr("a")}, {"age", BXNumber::numberWithInt(40)}}),
                                             record({{"n", BXStr("b")}, {"age", BXNumber::numberWithInt(20)}}),
                                             record({{"n", BXStr("c")}, {"age", MWNull::null()}}),
                                             record({{"n", BXStr("d")}, {"age", BXNumber::numberWithInt(50)}})});
    // Asking an array for a key collects that key from each element, so the text shows which
    // records were kept and in what order.
    auto names = [](BXObject* array) { return valueForKey(array, "n")->description()->utf8(); };
    // Of the ages 40, 20, null and 50, the first and last pass, and they keep their order.
    EXPECT_EQ(names(filteredArrayUsingQualifier(people, parse("age > 30"))), "(a, d)");
    // The null age is neither old nor young.
    EXPECT_EQ(names(filteredArrayUsingQualifier(people, parse("not (age > 30)"))), "(b)");
    // The same filter reached by selector name on the array itself; it has to agree with the free
    // function.
    Ref<BXObject> byName = people->performSelector(BXSelectorFromString("filteredArrayUsingQualifier:"), {parse("n = 'c'")});
    EXPECT_EQ(names(byName), "(c)");
}

TEST(MWQualifierEvaluationTest, OperatorSelectorsAnswerByName) {
    // The answer comes back as a number object, which is unwrapped here to a plain bool.
    auto ask = [](BXObject* left, const char* selector, BXObject* right) {
        return BXCast<BXNumber>(left->performSelector(BXSelectorFromString(selector), {right}))->boolValue();
    };
    EXPECT_TRUE(ask(BXStr("a"), "isLessThan:", BXStr("b")));
    // An integer 2 and a double 2.0 compare by value, so "greater than or equal" holds.
    EXPECT_TRUE(ask(BXNumber::numberWithInt(2), "isGreaterThanOrEqualTo:", BXNumber::numberWithDouble(2.0)));
    EXPECT_TRUE(ask(BXStr("Smith"), "isCaseInsensitiveLike:", BXStr("sm*")));
    // Here null equals null, unlike in a qualifier, where comparing two null keys is unknown.
    EXPECT_TRUE(ask(MWNull::null(), "isEqualTo:", MWNull::null()));
    // These selectors answer yes or no only, so an order comparison with null is false and there
    // is no unknown.
    EXPECT_FALSE(ask(MWNull::null(), "isLessThan:", BXNumber::numberWithInt(1)));
}

// Class descriptions of a small model: Employee (name, salary, department, projects) and
// Department (name); the projects' destination is not described.
class DepartmentDescription : public MWClassDescription {
public:
    Ref<BXString> entityName() const override { return BXStr("Department"); }
    Ref<BXArray> attributeKeys() const override { return BXArray::arrayWithStrings({"name"}); }
};

class EmployeeDescription : public MWClassDescription {
public:
    Ref<BXString> entityName() const override { return BXStr("Employee"); }
    Ref<BXArray> attributeKeys() const override { return BXArray::arrayWithStrings({"name", "salary"}); }
    Ref<BXArray> toOneRelationshipKeys() const override { return BXArray::arrayWithStrings({"department"}); }
    Ref<BXArray> toManyRelationshipKeys() const override { return BXArray::arrayWithStrings({"projects"}); }
    // Gives the description that a key path continues with after a relationship. For "projects"
    // the answer is null, so what follows that key cannot be checked.
    Ref<MWClassDescription> classDescriptionForDestinationKey(BXString* key) const override {
        if (key->isEqualToString("department")) return make<DepartmentDescription>();
        return nullptr;
    }
};

TEST(MWQualifierEvaluationTest, ValidatesKeysAgainstAClassDescription) {
    struct Case {
        const char* text;
        const char* problem;  // "" when valid
    };
    // "projects.title" passes because the destination has no description to check "title" against.
    // "salary > department.name" shows that a key on the right side is checked too, and the
    // misspelled "departmnt" there is reported. A wrong key inside "not" or "or" is found as well.
    // An attribute must end its path, which is why "name.length" is refused.
    const Case cases[] = {
        {"name = 'x' and (department.name = 'y' or not (salary > 1))", ""},
        {"department = nil and projects.title = 'z'", ""},
        {"salary > department.name", ""},
        {"salry = 1", "qualifier key \"salry\": entity \"Employee\" has no property named \"salry\""},
        {"name = 'x' or not (department.nme = 1)",
         "qualifier key \"department.nme\": entity \"Department\" has no property named \"nme\""},
        {"name.length = 1", "qualifier key \"name.length\" continues after attribute \"name\" of entity \"Employee\""},
        {"salary > departmnt.budget",
         "qualifier key \"departmnt.budget\": entity \"Employee\" has no property named \"departmnt\""},
    };
    auto description = make<EmployeeDescription>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The problem is returned and not raised; a null result means that every key was accepted.
        Ref<BXException> problem = parse(c.text)->validateKeysWithRootClassDescription(description);
        // Tests the first character of the expected text: an empty text marks a valid qualifier.
        if (!*c.problem) {
            EXPECT_FALSE(problem);
            // There is no exception object to look at in a valid case, so the checks below are
            // skipped.
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->hasName(MWValidationException));
        // The whole reason is compared, so the full key path, the entity and the failing part of
        // the path must all be named correctly.
        EXPECT_EQ(problem->reason()->utf8(), c.problem);
    }
}

}  // namespace
