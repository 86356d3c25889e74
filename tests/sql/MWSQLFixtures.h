// MWSQLFixtures.h - the SQL generation fixture model and an expression class that binds.
//
// Firm.mwmodeld (tests/sql/fixtures) has a to-one (Employee.department), a to-many
// (Employee.assignments), a many-to-many through a join table (Employee.projects), flattened and
// derived attributes (Employee.departmentName, Employee.city, Employee.yearlySalary), an
// inheritance tree in one table (Person, Customer), a custom query (Location) and a column name
// that is not a plain identifier (Project."START DATE").
#ifndef TESTS_SQL_MWSQLFIXTURES_H
#define TESTS_SQL_MWSQLFIXTURES_H

#include "model/MWAccess.h"
#include "sql/MWSQLExpression.h"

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
