// MWSQLQualifier.h - a qualifier given as SQL-like text for one entity.
//
// The text is a condition in the database's own SQL, with the entity's property names and key
// paths in place of columns ("salary > %@ and toDepartment.name like %@"). It is read once
// against the entity (MWEntity::_parseDescription) into an expression array, whose properties
// render as the columns and joins of the statement that uses it. The format's value arguments
// never become SQL text: each "%@" or "%s" value, and each quoted literal that such a directive
// writes into, is kept as a value of the property named before it and rendered through the SQL
// expression (`sqlStringForValue`), which binds it or writes a literal of its own syntax. "%d"
// and "%f" numbers and "%A" property names are read as the parser reads them.
//
// Such a qualifier cannot be evaluated in memory. Unlike the control layer's qualifiers it may be
// changed in place: conjoined, disjoined and negated.
//
//   Ref<MWSQLQualifier> q = make<MWSQLQualifier>();
//   q->initWithEntity(employee, BXStr("salary > %@ and lastName = %@"), 5000, "O'Brien");
//   // with an expression that binds: "t0.SALARY > ? and t0.LAST_NAME = ?", two bindings
#ifndef SQL_MWSQLQUALIFIER_H
#define SQL_MWSQLQUALIFIER_H

#include "control/MWQualifier.h"
#include "access/MWAccessExport.h"
#include "plinth/BXDictionary.h"

#include <cstdint>

class MWEntity;
class MWExpressionArray;
class MWSQLExpression;

class MWACCESS_EXPORT MWSQLQualifier : public MWQualifier {
    BX_CLASS(MWSQLQualifier, MWQualifier)

    MWSQLQualifier();
    ~MWSQLQualifier() override;

    // Refused, for the text form of the control layer: raises BXGenericException "... may not be
    // called to create objects of MWSQLQualifier and its subclasses ...". Registered by name as
    // the class operations "qualifierWithQualifierFormat:" and
    // "qualifierWithQualifierFormat:arguments:".
    [[noreturn]] static void qualifierWithQualifierFormat(const BXString* format, const BXArray* arguments = nullptr);

    // Keeps the entity and reads the format against it, the directives taking the arguments in
    // order; no format (or an empty one) leaves the qualifier empty. Raises
    // BXParseErrorException when the text is no condition ("qualifierFormat is not in qualifier
    // form"), and what the parser raises; BXInvalidArgumentException for a format without entity.
    MWSQLQualifier* initWithEntity(MWEntity* entity, BXString* format, const BXArray* arguments = nullptr);
    // Typed convenience: objects, strings, numbers, booleans and nullptr (MWNull).
    template <class... Args>
        requires(sizeof...(Args) > 0 && !internal::MWIsArgumentArray<Args...>)
    MWSQLQualifier* initWithEntity(MWEntity* entity, BXString* format, Args&&... args) {
        Ref<BXArray> arguments = BXArray::arrayWithObjects({internal::MWQualifierArgument(std::forward<Args>(args)).get()...});
        return initWithEntity(entity, format, arguments.get());
    }

    MWEntity* entity() const { return _entity.get(); }
    // The parsed condition; none for an empty qualifier.
    MWExpressionArray* contents() const { return _contents.get(); }
    bool isEmpty() const { return !_contents; }
    bool usesDistinct() const { return _flags & usesDistinctFlag; }
    void setUsesDistinct(bool flag);

    // Combine in place with another SQL qualifier of an entity of the same name, as
    // "(this  AND  other)" and "(this  OR  other)"; an empty side leaves the other. Raise
    // BXInvalidArgumentException for an entity of another name.
    void conjoinWithQualifier(MWSQLQualifier* other);
    void disjoinWithQualifier(MWSQLQualifier* other);
    // "( NOT  condition)"; an empty qualifier stays empty.
    void negate();

    // The condition's SQL for the expression; none for an empty qualifier. Registered by name as
    // "sqlStringForSQLExpression:" and "valueForSQLExpression:".
    Ref<BXString> sqlStringForSQLExpression(MWSQLExpression* expression) const;
    // Sets "entity" to the entity's name and "contents" to a copy of the contents, each when present.
    void encodeIntoPropertyList(BXMutableDictionary* plist) const;

    // Raises BXInvalidArgumentException: SQL text has no meaning in memory.
    MWTruthValue truthValueForObject(BXObject* object) const override;
    // None: the keys are the text's, read against the entity already.
    Ref<BXException> validateKeysWithRootClassDescription(MWClassDescription*) const override { return nullptr; }
    // The description of the dictionary `encodeIntoPropertyList` fills.
    Ref<BXString> description() const override;
    void appendDescription(std::string& out) const override;
    // One line: the class and the condition's text without an expression.
    void print(std::ostream& out, unsigned indent = 0) const override;
    // A new qualifier for the same entity with a copy of the contents and the same flag.
    [[nodiscard]] Ref<BXObject> copy() const override;

    // === For the other parts of the access layer (not for applications) ======================

    // The combination of `conjoinWithQualifier` and `disjoinWithQualifier` with the operator's
    // text (" AND ", " OR ").
    void _joinWithQualifier(MWSQLQualifier* other, BXString* operatorText);

private:
    static constexpr uint32_t usesDistinctFlag = 1;

    Ref<MWEntity> _entity;
    Ref<MWExpressionArray> _contents;
    uint32_t _flags = 0;  // usesDistinctFlag; the other bits are reserved
};

// Whether a fetch with the qualifier selects distinct rows: an SQL qualifier's flag, no for any
// other qualifier. Registered by name as "usesDistinct" on MWQualifier and MWSQLQualifier.
inline bool usesDistinct(const MWQualifier* qualifier) {
    auto sql = BXCast<const MWSQLQualifier>(qualifier);
    return sql && sql->usesDistinct();
}

#endif
