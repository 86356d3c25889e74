// MWQualifierRewriting.cpp - qualifiers rewritten for SQL: onto foreign keys, and along relationships.
#include "sql/MWQualifierRewriting.h"

#include "sql/MWSQLQualifier.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWJoin.h"
#include "model/MWRelationship.h"

#include "control/MWCooperatingObjectStore.h"
#include "control/MWEditingContext.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWNull.h"
#include "control/MWObjectStoreCoordinator.h"
#include "control/MWQualifier.h"
#include "control/MWRequestConcreteImplementation.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// Rewrites qualifier trees in two ways by walking them with visitors. One turns conditions on a
// relationship into conditions on the attributes its joins end at. The other restates a qualifier
// on one entity as a qualifier on the entity a relationship path leads to. Both build keys through
// the same helpers: flattened relationships are expanded first where whole paths must be compared,
// then shortenedKey drops the hops that a join makes unnecessary. Each visitor hands its answer
// back through its _result field, which a parent node sets after its children are done. Qualifier
// kinds without a visit method of their own are asked to do the operation themselves, except
// MWSQLQualifier.
constexpr std::string_view schemaBasedOperation = "schemaBasedQualifierWithRootEntity:";
// Both constants are selector strings, colons included. performOwnOperation looks a class's own
// method up by them, so they must match the names under which qualifier classes register the
// operation.
constexpr std::string_view migrationOperation = "qualifierMigratedFromEntity:relationshipPath:";

// A path without a dot is its own last component, while withoutLastComponent answers an empty path
// for it. The two halves therefore always join back to the original path.
std::string_view lastComponent(std::string_view path) {
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}
std::string_view withoutLastComponent(std::string_view path) {
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
}
// An empty side adds no dot, so callers can pass the empty prefix of a one-component key as it is:
// "" and "name" give "name".
std::string joined(std::string_view path, std::string_view name) {
    if (path.empty() || name.empty()) return std::string(path.empty() ? name : path);
    std::string text(path);
    text += '.';
    text += name;
    return text;
}

// An empty path means the entity itself and so names no relationship. The entity is used unchecked
// for any other path.
MWRelationship* relationshipAt(MWEntity* entity, std::string_view path) {
    return path.empty() ? nullptr : entity->relationshipForPath(BXStr(path));
}

// The key that names `attribute` at the end of `path` with the fewest hops: while the last hop's
// join ends at the attribute, the attribute becomes the join's source and the hop is dropped.
std::string shortenedKey(MWEntity* entity, std::string path, std::string attribute) {
    // With a join from customerID to id, path "order.customer" and attribute "id" become "order"
    // and "customerID". If no join of "order" ends at customerID, the answer is
    // "order.customerID"; if one does, that hop goes too. Each round removes one component, so the
    // loop ends.
    while (!path.empty()) {
        MWRelationship* relationship = relationshipAt(entity, path);
        Ref<BXArray> joins = relationship ? relationship->joins() : nullptr;
        MWJoin* match = nullptr;
        // The scan runs from the last join to the first and stops at a match, so when several
        // joins end at the attribute the last of them supplies the source.
        for (size_t i = joins ? joins->count() : 0; i-- > 0 && !match;) {
            auto join = static_cast<MWJoin*>(joins->objectAtIndex(i));
            if (join->destinationAttribute()->name()->isEqualToString(attribute)) match = join;
        }
        // Also reached when the path is no relationship or has no joins; the key then keeps its
        // remaining hops.
        if (!match) return joined(path, attribute);
        attribute = match->sourceAttribute()->name()->utf8();
        path = std::string(withoutLastComponent(path));
    }
    return attribute;
}

// The key path with every flattened relationship replaced by the path it stands for; components
// from the first one that is no relationship on are kept as they are.
std::string expandedKeyPath(MWEntity* entity, std::string_view key) {
    // If "products" is flattened over "lines.product", the key "products.name" becomes
    // "lines.product.name". The attribute "name" is no relationship, so it is appended with
    // whatever follows it and the walk stops.
    std::string expanded;
    MWEntity* current = entity;
    while (!key.empty()) {
        size_t dot = key.find('.');
        std::string_view component = key.substr(0, dot);
        MWRelationship* relationship = current ? current->anyRelationshipNamed(component) : nullptr;
        if (!relationship) {
            expanded = joined(expanded, key);
            break;
        }
        expanded = joined(expanded, relationship->isFlattened() ? relationship->relationshipPath()->view()
                                                                : relationship->name()->view());
        // The next component is looked up in the entity this one leads to. Without such an entity,
        // the rest of the key is copied as it stands.
        current = relationship->destinationEntity();
        key = dot == std::string_view::npos ? std::string_view() : key.substr(dot + 1);
    }
    return expanded;
}

// The values of the related object's attributes `names`, as its store answers them without
// loading it; MWNull for each when there is no object.
Ref<BXDictionary> destinationValues(MWKeyValueQualifier* qualifier, MWEntity* entity, BXArray* names) {
    // The value may come from an object that has not been loaded, so the object's root store is
    // asked instead of the object. That needs an enterprise object in an editing context whose
    // root is a coordinator or a cooperating store; other values raise.
    BXObject* value = qualifier->value();
    if (MWIsNull(value)) {
        auto nulls = make<BXMutableDictionary>();
        for (BXString* name : BXEach<BXString>(names)) nulls->setObject(MWNull::null(), name);
        return nulls;
    }
    auto object = BXCast<MWEnterpriseObject>(value);
    MWEditingContext* editingContext = object ? object->editingContext() : nullptr;
    MWObjectStore* root = editingContext ? editingContext->rootObjectStore() : nullptr;
    Ref<BXDictionary> values;
    if (auto coordinator = BXCast<MWObjectStoreCoordinator>(root)) values = coordinator->valuesForKeys(names, value);
    else if (auto store = BXCast<MWCooperatingObjectStore>(root)) values = store->valuesForKeys(names, value);
    else
        BXException::raise(BXInvalidArgumentException,
                           "qualifier %@ on entity \"%@\" compares relationship \"%@\" with %@, which is no object of an "
                           "editing context",
                           qualifier, entity->name(), qualifier->key(), value);
    // A missing value raises here, before the caller builds a condition from it. An MWNull in the
    // dictionary counts as a value and passes.
    for (BXString* name : BXEach<BXString>(names))
        if (!values || !values->objectForKey(name))
            BXException::raise(BXInvalidArgumentException,
                               "qualifier %@ on entity \"%@\": the store of %@ gives no value for \"%@\"", qualifier,
                               entity->name(), value, name);
    return values;
}

// Several column conditions: all must hold for equality and the other operators, any column
// that differs is enough for inequality.
Ref<MWQualifier> combined(BXArray::Storage conditions, BXSelector selector) {
    // A single condition is returned without a wrapper. For two columns, equality gives "a = 1 and
    // b = 2", and its opposite must be "a != 1 or b != 2", since two keys already differ when one
    // column does.
    if (conditions.size() == 1) return Ref<MWQualifier>(static_cast<MWQualifier*>(conditions.front().get()));
    auto members = make<BXArray>(std::move(conditions));
    if (MWQualifierOperatorKindOfSelector(selector) == MWQualifierOperatorKind::NotEqual)
        return MWOrQualifier::qualifierWithQualifierArray(members);
    return MWAndQualifier::qualifierWithQualifierArray(members);
}

// A qualifier kind of another library answers through the operation its class registers by name;
// the one every qualifier inherits from MWQualifier would come back here.
Ref<MWQualifier> performOwnOperation(MWQualifier* qualifier, std::string_view operation,
                                     std::initializer_list<BXObject*> arguments) {
    BXSelector selector = BXSelectorFromString(operation);
    // Comparing the method found with MWQualifier's own tells an override from the inherited one.
    // Performing the inherited one would lead back to the visitor and recurse without end.
    const BXInvoker* own = qualifier->classObject()->methodForSelector(selector);
    if (!own || own == MWQualifier::staticClass()->methodForSelector(selector))
        internal::MWRequestConcreteImplementation(qualifier, operation, MWQualifier::staticClass());
    return Ref<MWQualifier>(BXCast<MWQualifier>(qualifier->performSelector(selector, arguments)));
}

// A null _result after a visit means "unchanged", and rewritten then answers the original object.
// Parents detect a change by comparing pointers, so untouched subtrees are shared and not copied.
class SchemaBasedRewriter final : public MWQualifierVisitor {
public:
    explicit SchemaBasedRewriter(MWEntity* entity) : _entity(entity) {}

    Ref<MWQualifier> rewritten(MWQualifier* qualifier) {
        // Cleared before each visit because the same field serves every nesting level; a visit
        // method that returns early must not leave a sibling's result behind.
        _result = nullptr;
        qualifier->acceptVisitor(*this);
        return _result ? std::move(_result) : Ref<MWQualifier>(qualifier);
    }

    // With a join from customerID to id, "customer = X" becomes "customerID = 7" when the store
    // gives 7 for X's id. A key that is no relationship path is left alone.
    void visitKeyValueQualifier(MWKeyValueQualifier* qualifier) override {
        MWRelationship* relationship = relationshipAt(_entity, qualifier->key()->view());
        if (!relationship) return;
        // The compared values belong to the object at the end of the path, so the last hop's joins
        // name them. Earlier hops stay in the key unless shortenedKey can drop them.
        Ref<BXArray> joins = relationship->lastRelationship()->joins();
        if (!joins) return;
        auto names = make<BXMutableArray>();
        for (size_t i = joins->count(); i-- > 0;)
            names->addObject(static_cast<MWJoin*>(joins->objectAtIndex(i))->destinationAttribute()->name());
        Ref<BXDictionary> values = destinationValues(qualifier, _entity, names);
        BXArray::Storage conditions;
        for (BXString* name : BXEach<BXString>(names))
            conditions.emplace_back(MWKeyValueQualifier::qualifierWithKey(
                shortenedKey(_entity, qualifier->key()->utf8(), name->utf8()), qualifier->selector(),
                values->objectForKey(name)));
        _result = combined(std::move(conditions), qualifier->selector());
    }
    // The left key decides whether there is anything to rewrite, and its joins name the
    // destination attributes for both sides. The keys are thus taken to end at the same entity:
    // "customer = invoice.customer" becomes "customerID = invoice.customerID" when both last hops
    // join customerID to id.
    void visitKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier) override {
        if (!relationshipAt(_entity, qualifier->leftKey()->view())) return;
        std::string left = expandedKeyPath(_entity, qualifier->leftKey()->view());
        std::string right = expandedKeyPath(_entity, qualifier->rightKey()->view());
        MWRelationship* relationship = relationshipAt(_entity, left);
        Ref<BXArray> joins = relationship ? relationship->joins() : nullptr;
        if (!joins) return;
        BXArray::Storage conditions;
        for (MWJoin* join : BXEach<MWJoin>(joins)) {
            std::string name = join->destinationAttribute()->name()->utf8();
            conditions.emplace_back(MWKeyComparisonQualifier::qualifierWithLeftKey(
                shortenedKey(_entity, left, name), qualifier->selector(), shortenedKey(_entity, right, name)));
        }
        _result = combined(std::move(conditions), qualifier->selector());
    }
    void visitAndQualifier(MWAndQualifier* qualifier) override {
        if (Ref<BXArray> members = rewrittenMembers(qualifier->qualifiers()))
            _result = MWAndQualifier::qualifierWithQualifierArray(members);
    }
    void visitOrQualifier(MWOrQualifier* qualifier) override {
        if (Ref<BXArray> members = rewrittenMembers(qualifier->qualifiers()))
            _result = MWOrQualifier::qualifierWithQualifierArray(members);
    }
    // The inner call has already used _result, so it is set either way; null passes "unchanged" on
    // to the parent.
    void visitNotQualifier(MWNotQualifier* qualifier) override {
        Ref<MWQualifier> inner = rewritten(qualifier->qualifier());
        _result = inner.get() == qualifier->qualifier() ? nullptr : MWNotQualifier::qualifierWithQualifier(inner);
    }
    void visitOtherQualifier(MWQualifier* qualifier) override {
        // An MWSQLQualifier is kept as it is, because _result stays null.
        if (BXCast<MWSQLQualifier>(qualifier)) return;
        _result = performOwnOperation(qualifier, schemaBasedOperation, {_entity});
    }

private:
    // The members rewritten, from the last to the first; none when none of them changed.
    Ref<BXArray> rewrittenMembers(BXArray* members) {
        // Filled in visiting order, so once a member has changed, the new array holds a, b, c as
        // c, b, a.
        BXArray::Storage rewrittenInOrder;
        bool changed = false;
        for (size_t i = members ? members->count() : 0; i-- > 0;) {
            auto member = static_cast<MWQualifier*>(members->objectAtIndex(i));
            Ref<MWQualifier> result = rewritten(member);
            changed = changed || result.get() != member;
            rewrittenInOrder.emplace_back(std::move(result));
        }
        return changed ? make<BXArray>(std::move(rewrittenInOrder)) : nullptr;
    }

    MWEntity* _entity;
    Ref<MWQualifier> _result;
};

// Unlike the schema rewriter, this has no "unchanged" answer: each built-in kind is built anew,
// since its keys must be read from another entity.
class Migrator final : public MWQualifierVisitor {
public:
    Migrator(MWEntity* entity, BXString* path) : _entity(entity), _path(path) {
        // Path and keys are both expanded before they are compared, so a flattened relationship
        // and its spelled-out path count as the same prefix.
        _expandedPath = expandedKeyPath(entity, path->view());
        MWRelationship* relationship = relationshipAt(entity, _expandedPath);
        _destination = relationship ? relationship->destinationEntity() : nullptr;
        if (!_destination)
            BXException::raise(BXInvalidArgumentException,
                               "cannot migrate a qualifier from entity \"%@\": \"%@\" is no relationship path of it",
                               entity->name(), path);
    }

    Ref<MWQualifier> migrated(MWQualifier* qualifier) {
        qualifier->acceptVisitor(*this);
        return std::move(_result);
    }

    // Only the key moves; selector and value are carried over.
    void visitKeyValueQualifier(MWKeyValueQualifier* qualifier) override {
        _result = MWKeyValueQualifier::qualifierWithKey(migratedKey(qualifier->key()), qualifier->selector(),
                                                        qualifier->value());
    }
    void visitKeyComparisonQualifier(MWKeyComparisonQualifier* qualifier) override {
        _result = MWKeyComparisonQualifier::qualifierWithLeftKey(migratedKey(qualifier->leftKey()), qualifier->selector(),
                                                                 migratedKey(qualifier->rightKey()));
    }
    void visitAndQualifier(MWAndQualifier* qualifier) override {
        _result = MWAndQualifier::qualifierWithQualifierArray(migratedMembers(qualifier->qualifiers()));
    }
    void visitOrQualifier(MWOrQualifier* qualifier) override {
        _result = MWOrQualifier::qualifierWithQualifierArray(migratedMembers(qualifier->qualifiers()));
    }
    void visitNotQualifier(MWNotQualifier* qualifier) override {
        _result = MWNotQualifier::qualifierWithQualifier(migrated(qualifier->qualifier()));
    }
    // An MWSQLQualifier raises here, although the schema rewriting lets it through. Other kinds
    // get the original entity and path, not the expanded one.
    void visitOtherQualifier(MWQualifier* qualifier) override {
        if (BXCast<MWSQLQualifier>(qualifier))
            BXException::raise(BXGenericException, "%@: may not be invoked with objects of clas %@.",
                               BXStr(migrationOperation), BXStr(qualifier->className()));
        _result = performOwnOperation(qualifier, migrationOperation, {_entity, _path});
    }

private:
    // A key of the entity as a key of the path's destination: the rest after the path when the
    // key runs through it, else the way back along the inverse relationships, then the key.
    std::string migratedKey(const BXString* key) {
        // Migrating along "customer", whose inverse is "orders", turns "customer.name" into "name"
        // and "total" into "orders.total". If orders joins id to customerID, "customerID" shortens
        // to "id".
        std::string expanded = expandedKeyPath(_entity, key->view());
        // The dot test keeps "customerID" from counting as a key that runs through "customer". A
        // key equal to the path takes the way back as well.
        if (expanded.size() > _expandedPath.size() && expanded.starts_with(_expandedPath) &&
            expanded[_expandedPath.size()] == '.') {
            // The view is taken over the expanded string itself; substr on the std::string would
            // make a temporary and leave the view dangling.
            std::string_view rest = std::string_view(expanded).substr(_expandedPath.size() + 1);
            return shortenedKey(_destination, std::string(withoutLastComponent(rest)), std::string(lastComponent(rest)));
        }
        std::string_view keyView = expanded;
        return shortenedKey(_destination, joined(inversePath(), withoutLastComponent(keyView)),
                            std::string(lastComponent(keyView)));
    }
    const std::string& inversePath() {
        // Made lazily, so a path without an inverse still works as long as every key runs through
        // it.
        if (_inversePath.empty()) {
            Ref<BXString> inverse = _entity->_inverseRelationshipPathForPath(BXStr(_expandedPath));
            if (!inverse)
                BXException::raise(BXInvalidArgumentException,
                                   "cannot migrate a qualifier from entity \"%@\" along \"%@\": a relationship of the "
                                   "path has no inverse",
                                   _entity->name(), _path);
            _inversePath = inverse->utf8();
        }
        return _inversePath;
    }
    Ref<BXArray> migratedMembers(BXArray* members) {
        BXArray::Storage migratedInOrder;
        // As in the schema rewriter, members come out from last to first, but here the array is
        // rebuilt every time.
        for (size_t i = members ? members->count() : 0; i-- > 0;)
            migratedInOrder.emplace_back(migrated(static_cast<MWQualifier*>(members->objectAtIndex(i))));
        return make<BXArray>(std::move(migratedInOrder));
    }

    MWEntity* _entity;
    BXString* _path;
    std::string _expandedPath;
    MWEntity* _destination;
    std::string _inversePath;  // made when a key first needs it
    Ref<MWQualifier> _result;
};

}  // namespace

// Without a qualifier or an entity there is nothing to resolve keys against, and the argument
// comes back as given.
Ref<MWQualifier> schemaBasedQualifierWithRootEntity(MWQualifier* qualifier, MWEntity* entity) {
    if (!qualifier || !entity) return Ref<MWQualifier>(qualifier);
    return SchemaBasedRewriter(entity).rewritten(qualifier);
}

Ref<MWQualifier> qualifierMigratedFromEntity(MWQualifier* qualifier, MWEntity* entity, BXString* relationshipPath) {
    // Tested before the other arguments, so a missing qualifier answers none even without an
    // entity or a path.
    if (!qualifier) return nullptr;
    if (!entity || !relationshipPath)
        BXException::raise(BXInvalidArgumentException, "operation \"%s\" needs an entity and a relationship path",
                           migrationOperation);
    return Migrator(entity, relationshipPath).migrated(qualifier);
}
