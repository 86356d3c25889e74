// MWQualifier.h - in-memory conditions on objects: the qualifier family and its text form.
//
// A qualifier is an immutable tree of conditions on the values that key paths reach from an
// object. Leaves compare a key path with a constant (`MWKeyValueQualifier`) or two key paths
// with each other (`MWKeyComparisonQualifier`); inner nodes combine them (`MWAndQualifier`,
// `MWOrQualifier`, `MWNotQualifier`). Qualifiers are equal, and hash alike, when their trees
// are equal.
//
// The text form (`qualifierWithQualifierFormat`, grammar in docs/ARCHITECTURE.md, "Qualifiers")
// is what models store and what `description` prints: `description` of a parsed qualifier
// always parses back to an equal qualifier.
//
// `evaluateWithObject` gives a condition the meaning the SQL layer gives it in a WHERE clause:
// comparisons with a null value are unknown unless they test for null (`= nil`, `!= nil`),
// unknown propagates through `and`, `or` and `not` as in SQL, and only true selects. The SQL
// layer renders each kind through `MWQualifierVisitor`; this library knows nothing of SQL.
//
//   Ref<MWQualifier> q = MWQualifier::qualifierWithQualifierFormat("salary > %d and name like %@", 5000, "A*");
//   Ref<BXArray> rich = filteredArrayUsingQualifier(employees, q);
#ifndef CONTROL_MWQUALIFIER_H
#define CONTROL_MWQUALIFIER_H

#include "control/MWControlExport.h"
#include "control/MWNull.h"
#include "plinth/BXArray.h"
#include "plinth/BXNumber.h"
#include "plinth/BXObject.h"
#include "plinth/BXString.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

class BXException;
class MWClassDescription;
class MWQualifier;
class MWKeyValueQualifier;
class MWKeyComparisonQualifier;
class MWAndQualifier;
class MWOrQualifier;
class MWNotQualifier;

// The operators the text form knows, and `Other` for any further one-argument selector.
enum class MWQualifierOperatorKind : unsigned char {
    Equal,               // "=" isEqualTo:
    NotEqual,            // "!=" isNotEqualTo:
    LessThan,            // "<" isLessThan:
    LessThanOrEqual,     // "<=" isLessThanOrEqualTo:
    GreaterThan,         // ">" isGreaterThan:
    GreaterThanOrEqual,  // ">=" isGreaterThanOrEqualTo:
    Like,                // "like" isLike:
    CaseInsensitiveLike, // "caseInsensitiveLike" isCaseInsensitiveLike:
    Other,
};

MWCONTROL_EXPORT BXSelector MWSelectorForQualifierOperator(MWQualifierOperatorKind kind);
MWCONTROL_EXPORT MWQualifierOperatorKind MWQualifierOperatorKindOfSelector(BXSelector selector);

// The three truth values of an SQL condition.
enum class MWTruthValue : unsigned char { False, True, Unknown };

// How a higher layer renders qualifiers (SQL text, for one) without this library knowing it.
// Each kind of this library calls its own member; kinds defined elsewhere call
// `visitOtherQualifier` unless they override `acceptVisitor`.
class MWCONTROL_EXPORT MWQualifierVisitor {
public:
    virtual ~MWQualifierVisitor() = default;
    virtual void visitKeyValueQualifier(MWKeyValueQualifier* qualifier) = 0;
    virtual void visitKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier) = 0;
    virtual void visitAndQualifier(MWAndQualifier* qualifier) = 0;
    virtual void visitOrQualifier(MWOrQualifier* qualifier) = 0;
    virtual void visitNotQualifier(MWNotQualifier* qualifier) = 0;
    virtual void visitOtherQualifier(MWQualifier* qualifier) = 0;
};

namespace internal {
// Turns one argument of the typed convenience below into the object the directive reads.
template <class T>
Ref<BXObject> MWQualifierArgument(T&& argument) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, std::nullptr_t>) {
        return MWNull::null();
    } else if constexpr (std::is_same_v<D, bool>) {
        return BXNumber::numberWithBool(argument);
    } else if constexpr (std::is_floating_point_v<D>) {
        return BXNumber::numberWithDouble(static_cast<double>(argument));
    } else if constexpr (std::is_integral_v<D> && std::is_unsigned_v<D>) {
        return BXNumber::numberWithUnsignedLongLong(argument);
    } else if constexpr (std::is_integral_v<D>) {
        return BXNumber::numberWithLongLong(argument);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return BXStr(std::string_view(argument));
    } else {
        const BXObject* object = argument;  // an object pointer or a Ref
        return object ? Ref<BXObject>(const_cast<BXObject*>(object)) : Ref<BXObject>(MWNull::null());
    }
}
template <class... Args>
inline constexpr bool MWIsArgumentArray =
    sizeof...(Args) == 1 && (std::is_convertible_v<const std::remove_cvref_t<Args>&, const BXArray*> && ...);
}  // namespace internal

class MWCONTROL_EXPORT MWQualifier : public BXObject {
    BX_CLASS(MWQualifier, BXObject)

    // Parses the text form. Blank text answers none. Malformed text, a directive without an
    // argument, an argument without a directive, or an argument of the wrong kind raise
    // BXParseErrorException: `unexpected token ")" at position 11 in qualifier "name = 'x')"`
    // (positions count characters from 1; the user info holds "position" as a number).
    static Ref<MWQualifier> qualifierWithQualifierFormat(const BXString* format);
    static Ref<MWQualifier> qualifierWithQualifierFormat(std::string_view format);
    // The directives (%@ %s %d %i %f) take the arguments in order.
    static Ref<MWQualifier> qualifierWithQualifierFormat(const BXString* format, const BXArray* arguments);
    static Ref<MWQualifier> qualifierWithQualifierFormat(std::string_view format, const BXArray* arguments);
    // Typed convenience: objects, strings, numbers, booleans and nullptr (nil).
    template <class... Args>
        requires(sizeof...(Args) > 0 && !internal::MWIsArgumentArray<Args...>)
    static Ref<MWQualifier> qualifierWithQualifierFormat(std::string_view format, Args&&... args) {
        Ref<BXArray> arguments = BXArray::arrayWithObjects({internal::MWQualifierArgument(std::forward<Args>(args)).get()...});
        return qualifierWithQualifierFormat(format, arguments.get());
    }

    // "=" for isEqualTo: and so on; the selector's own name for any other selector.
    static Ref<BXString> stringForOperatorSelector(BXSelector selector);
    // The operator texts and their spellings ("==", "<>", any case for words); a text that ends
    // in ":" names its selector; none (a null selector) for anything else.
    static BXSelector operatorSelectorForString(const BXString* string);
    static BXSelector operatorSelectorForString(std::string_view string);
    // The operator texts, one per operator, in a fixed order.
    static Ref<BXArray> allQualifierOperators();

    // Whether `object` satisfies the condition: its truth value is true.
    bool evaluateWithObject(BXObject* object) const { return truthValueForObject(object) == MWTruthValue::True; }
    // The SQL truth value of the condition for `object`.
    virtual MWTruthValue truthValueForObject(BXObject* object) const = 0;

    // None when every key path of the qualifier leads through the properties that the class
    // description and the descriptions of its destinations name (none: nothing to check);
    // otherwise an MWValidationException naming the first key that does not.
    virtual Ref<BXException> validateKeysWithRootClassDescription(MWClassDescription* classDescription) const = 0;

    virtual void acceptVisitor(MWQualifierVisitor& visitor);

    // The text form; see above.
    Ref<BXString> description() const override;
    // Appends the text form, without enclosing parentheses (a conjunction or disjunction puts
    // its members that combine others in parentheses).
    virtual void appendDescription(std::string& out) const = 0;
    // An indented tree, one node per line, for debugging and tools.
    virtual void print(std::ostream& out, unsigned indent = 0) const = 0;
    void dump() const;

protected:
    // The check of one key path for validateKeysWithRootClassDescription.
    static Ref<BXException> validateKeyPath(MWClassDescription* classDescription, const BXString* keyPath);
};

class MWCONTROL_EXPORT MWKeyValueQualifier : public MWQualifier {
    BX_CLASS(MWKeyValueQualifier, MWQualifier)

    MWKeyValueQualifier() = default;
    // A none value means null (MWNull); a mutable value is kept as an immutable copy. Raises
    // BXInvalidArgumentException without key or selector.
    MWKeyValueQualifier* initWithKey(const BXString* key, BXSelector selector, BXObject* value);
    static Ref<MWKeyValueQualifier> qualifierWithKey(std::string_view key, BXSelector selector, BXObject* value);

    BXString* key() const { return _key.get(); }
    BXSelector selector() const { return _selector; }
    BXObject* value() const { return _value.get(); }
    MWQualifierOperatorKind operatorKind() const { return _kind; }

    MWTruthValue truthValueForObject(BXObject* object) const override;
    Ref<BXException> validateKeysWithRootClassDescription(MWClassDescription* classDescription) const override;
    void acceptVisitor(MWQualifierVisitor& visitor) override { visitor.visitKeyValueQualifier(this); }
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    void appendDescription(std::string& out) const override;
    void print(std::ostream& out, unsigned indent = 0) const override;

private:
    Ref<BXString> _key;
    BXSelector _selector;
    Ref<BXObject> _value;
    MWQualifierOperatorKind _kind = MWQualifierOperatorKind::Other;
};

class MWCONTROL_EXPORT MWKeyComparisonQualifier : public MWQualifier {
    BX_CLASS(MWKeyComparisonQualifier, MWQualifier)

    MWKeyComparisonQualifier() = default;
    // Raises BXInvalidArgumentException without both keys or without selector.
    MWKeyComparisonQualifier* initWithLeftKey(const BXString* leftKey, BXSelector selector, const BXString* rightKey);
    static Ref<MWKeyComparisonQualifier> qualifierWithLeftKey(std::string_view leftKey, BXSelector selector,
                                                              std::string_view rightKey);

    BXString* leftKey() const { return _leftKey.get(); }
    BXSelector selector() const { return _selector; }
    BXString* rightKey() const { return _rightKey.get(); }
    MWQualifierOperatorKind operatorKind() const { return _kind; }

    MWTruthValue truthValueForObject(BXObject* object) const override;
    Ref<BXException> validateKeysWithRootClassDescription(MWClassDescription* classDescription) const override;
    void acceptVisitor(MWQualifierVisitor& visitor) override { visitor.visitKeyComparisonQualifier(this); }
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    void appendDescription(std::string& out) const override;
    void print(std::ostream& out, unsigned indent = 0) const override;

private:
    Ref<BXString> _leftKey;
    BXSelector _selector;
    Ref<BXString> _rightKey;
    MWQualifierOperatorKind _kind = MWQualifierOperatorKind::Other;
};

// What conjunctions and disjunctions share: a list of member qualifiers, compared, hashed,
// validated and printed member by member.
class MWCONTROL_EXPORT MWCompoundQualifier : public MWQualifier {
    BX_CLASS(MWCompoundQualifier, MWQualifier)

    BXArray* qualifiers() const { return _qualifiers.get(); }

    Ref<BXException> validateKeysWithRootClassDescription(MWClassDescription* classDescription) const override;
    bool isEqual(const BXObject* other) const override;
    void print(std::ostream& out, unsigned indent = 0) const override;

protected:
    MWCompoundQualifier() = default;
    // Raises BXInvalidArgumentException for an element that is not a qualifier.
    void setQualifiers(const BXArray* qualifiers);
    size_t hashWithSeed(size_t seed) const;
    // The members joined by `separator`; members that combine others in parentheses.
    void appendMembers(std::string& out, const char* separator) const;

private:
    Ref<BXArray> _qualifiers = BXArray::array();
};

// All of its qualifiers hold; an empty one always holds.
class MWCONTROL_EXPORT MWAndQualifier : public MWCompoundQualifier {
    BX_CLASS(MWAndQualifier, MWCompoundQualifier)

    MWAndQualifier() = default;
    // Raises BXInvalidArgumentException for an element that is not a qualifier.
    MWAndQualifier* initWithQualifierArray(const BXArray* qualifiers);
    static Ref<MWAndQualifier> qualifierWithQualifierArray(const BXArray* qualifiers);

    MWTruthValue truthValueForObject(BXObject* object) const override;
    void acceptVisitor(MWQualifierVisitor& visitor) override { visitor.visitAndQualifier(this); }
    size_t hash() const override { return hashWithSeed(0xa4d); }
    void appendDescription(std::string& out) const override { appendMembers(out, " and "); }
};

// One of its qualifiers holds; an empty one never holds.
class MWCONTROL_EXPORT MWOrQualifier : public MWCompoundQualifier {
    BX_CLASS(MWOrQualifier, MWCompoundQualifier)

    MWOrQualifier() = default;
    // Raises BXInvalidArgumentException for an element that is not a qualifier.
    MWOrQualifier* initWithQualifierArray(const BXArray* qualifiers);
    static Ref<MWOrQualifier> qualifierWithQualifierArray(const BXArray* qualifiers);

    MWTruthValue truthValueForObject(BXObject* object) const override;
    void acceptVisitor(MWQualifierVisitor& visitor) override { visitor.visitOrQualifier(this); }
    size_t hash() const override { return hashWithSeed(0x0e); }
    void appendDescription(std::string& out) const override { appendMembers(out, " or "); }
};

class MWCONTROL_EXPORT MWNotQualifier : public MWQualifier {
    BX_CLASS(MWNotQualifier, MWQualifier)

    MWNotQualifier() = default;
    // Raises BXInvalidArgumentException without a qualifier.
    MWNotQualifier* initWithQualifier(MWQualifier* qualifier);
    static Ref<MWNotQualifier> qualifierWithQualifier(MWQualifier* qualifier);

    MWQualifier* qualifier() const { return _qualifier.get(); }

    MWTruthValue truthValueForObject(BXObject* object) const override;
    Ref<BXException> validateKeysWithRootClassDescription(MWClassDescription* classDescription) const override;
    void acceptVisitor(MWQualifierVisitor& visitor) override { visitor.visitNotQualifier(this); }
    bool isEqual(const BXObject* other) const override;
    size_t hash() const override;
    void appendDescription(std::string& out) const override;
    void print(std::ostream& out, unsigned indent = 0) const override;

private:
    Ref<MWQualifier> _qualifier;
};

// The elements of `array` that `qualifier` accepts, in order (an operation added to arrays).
MWCONTROL_EXPORT Ref<BXArray> filteredArrayUsingQualifier(const BXArray* array, const MWQualifier* qualifier);

#endif
