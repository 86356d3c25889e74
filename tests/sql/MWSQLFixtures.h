// MWSQLFixtures.h - the SQL generation fixture model and an expression class that binds.
//
// Firm.mwmodeld (tests/sql/fixtures) has a to-one (Employee.department), a to-many
// (Employee.assignments), a many-to-many through a join table (Employee.projects), flattened and
// derived attributes (Employee.departmentName, Employee.city, Employee.yearlySalary), an
// inheritance tree in one table (Person, Customer), a custom query (Location) and a column name
// that is not a plain identifier (Project."START DATE").
#ifndef TESTS_SQL_MWSQLFIXTURES_H
#define TESTS_SQL_MWSQLFIXTURES_H

#include "access/MWAccess.h"
#include "sql/MWSQLExpression.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

inline std::string sqlFixturePath(std::string_view name) {
    return std::string(MW_TEST_SOURCE_DIR) + "/sql/fixtures/" + std::string(name);
}

struct Firm {
    Ref<MWModel> model = MWModel::modelWithContentsOfFile(BXStr(sqlFixturePath("Firm.mwmodeld")));
    MWEntity* entity(std::string_view name) const { return model->entityNamed(BXStr(name)); }
};

// An expression class as a concrete adaptor writes one: it binds every value it is given, with
// "?" as the placeholder, and matches case-insensitively with upper().
class MWBindingTestExpression : public MWSQLExpression {
    BX_CLASS(MWBindingTestExpression, MWSQLExpression)

    bool shouldUseBindVariableForAttribute(MWAttribute*) override { return true; }
    Ref<BXDictionary> bindVariableDictionaryForAttribute(MWAttribute* attribute, BXObject* value) override {
        auto binding = make<BXMutableDictionary>();
        binding->setObject(attribute ? static_cast<BXObject*>(attribute->name()) : BXStr("(none)").get(),
                           MWBindVariableNameKey->view());
        binding->setObject(BXStr("?"), MWBindVariablePlaceHolderKey->view());
        if (attribute) binding->setObject(attribute, MWBindVariableAttributeKey->view());
        binding->setObject(value, MWBindVariableValueKey->view());
        return binding;
    }
    Ref<BXString> sqlStringForValueCaseInsensitiveLikeKey(BXString* valueSQL, BXString* columnSQL) override {
        return BXString::stringWithFormat("upper(%@) like %@", columnSQL, valueSQL);
    }
};

// "name=value, ..." of an expression's bind variables, strings in single quotes.
inline std::string bindingsText(const MWSQLExpression* expression) {
    std::string text;
    for (BXDictionary* binding : BXEach<BXDictionary>(expression->bindVariableDictionaries())) {
        if (!text.empty()) text += ", ";
        text += binding->objectForKey(MWBindVariableNameKey->view())->description()->utf8();
        text += '=';
        BXObject* value = binding->objectForKey(MWBindVariableValueKey->view());
        if (auto string = BXCast<BXString>(value)) text += "'" + string->utf8() + "'";
        else text += value->description()->utf8();
    }
    return text;
}

// The statement `make` answers, with its bind variables in `bindings`; or "raises Name: reason",
// cut to the length of `expected` when that expects a failure (begins "raises ").
inline std::string statementOutcome(const std::function<Ref<MWSQLExpression>()>& make, std::string_view expected,
                                    std::string& bindings) {
    try {
        Ref<MWSQLExpression> expression = make();
        bindings = bindingsText(expression);
        return expression->statement() ? expression->statement()->utf8() : "(no statement)";
    } catch (const BXException& e) {
        std::string text = "raises " + e.name()->utf8() + ": " + e.reason()->utf8();
        return expected.starts_with("raises ") ? text.substr(0, expected.size()) : text;
    }
}

// Checks one statement made by `make` with the abstract class, which writes literals and binds
// nothing, and with the binding class: a `bound` of "" is the literal statement, without bind
// variables. Expected texts beginning "raises " are the start of the failure's "Name: reason".
inline void expectStatementOfBothClasses(const std::function<Ref<MWSQLExpression>(BXClass*)>& make,
                                         const char* literal, const char* bound, const char* bindings) {
    std::string made;
    EXPECT_EQ(statementOutcome([&] { return make(nullptr); }, literal, made), literal);
    EXPECT_EQ(made, "") << "the abstract class binds nothing";
    const char* boundStatement = *bound ? bound : literal;
    made.clear();
    EXPECT_EQ(statementOutcome([&] { return make(MWBindingTestExpression::staticClass()); }, boundStatement, made),
              boundStatement);
    EXPECT_EQ(made, bindings);
}

// Sets one of the expression class's process-wide switches for the length of a scope.
class MWSQLSwitchGuard {
public:
    MWSQLSwitchGuard(bool (*get)(), void (*set)(bool), bool value) : _set(set), _was(get()) { set(value); }
    ~MWSQLSwitchGuard() { _set(_was); }
    MWSQLSwitchGuard(const MWSQLSwitchGuard&) = delete;
    MWSQLSwitchGuard& operator=(const MWSQLSwitchGuard&) = delete;

private:
    void (*_set)(bool);
    bool _was;
};

// The exception name and reason that `body` raises, as "Name: reason", or "(nothing raised)".
inline std::string raised(const std::function<void()>& body) {
    try {
        body();
    } catch (const BXException& e) {
        return e.name()->utf8() + ": " + e.reason()->utf8();
    }
    return "(nothing raised)";
}

#endif
