// MWRelationship.cpp - the relationship object: property list, kinds, joins, inverses and editing.
//
// Destination qualifiers, keys and many-to-many paths are in MWRelationshipKeys.cpp.
#include "model/MWRelationship.h"

#include "model/MWAttribute.h"
#include "model/MWDatabaseNameConversion.h"
#include "model/MWEntity.h"
#include "model/MWExpressionArray.h"
#include "model/MWJoin.h"
#include "model/MWModel.h"
#include "model/MWModelGroup.h"
#include "model/internal/MWDefinitions.h"
#include "model/internal/MWModelLock.h"
#include "model/internal/MWModelNames.h"
#include "model/internal/MWPropertyListValues.h"

#include "control/MWCollectionAdditions.h"
#include "control/MWMutableKnownKeyDictionary.h"
#include "control/MWNull.h"
#include "control/MWObserverCenter.h"
#include "control/MWQualifier.h"
#include "plinth/BXLog.h"

#include <string>

using internal::MWCopy;
using internal::MWCopyUnlessEmpty;

// Builds a relationship from a property list in two steps, answers questions about it, edits it
// and writes it back. initWithPropertyList reads the plain values and finds the destination;
// awakeWithPropertyList later resolves the path or the joins, which need the attributes of both
// entities. A relationship is described either by joins or by a path of other relationships, and
// many answers are worked out differently for the two. The inverse is searched for on demand and
// cached without being owned. Edits of joins, path or entity call _flushCache first, while the old
// inverse can still be reached through the old destination.
BX_DEFINE_CLASS(MWRelationship, BXObject)

namespace {

// The position in the table is the value of the MWDeleteRule constant: _deleteRuleForName casts
// the index it finds, and _nameForDeleteRule indexes with the rule. Reordering the table or the
// enum alone would change the meaning of model files.
constexpr std::string_view deleteRuleNames[] = {"MWDeleteRuleNullify", "MWDeleteRuleCascade", "MWDeleteRuleDeny",
                                                "MWDeleteRuleNoAction"};
// Indexed by MWJoinSemantic in the same way, so the order here must follow the enum.
constexpr std::string_view joinSemanticNames[] = {"MWInnerJoin", "MWFullOuterJoin", "MWLeftOuterJoin",
                                                  "MWRightOuterJoin"};

// Answers null as soon as one link is missing: no entity, an entity without a model, or a model
// outside a group.
MWModelGroup* groupOf(const MWEntity* entity) {
    return entity && entity->model() ? entity->model()->modelGroup() : nullptr;
}

}  // namespace

MWRelationship::MWRelationship() = default;

// The hidden inverse points back here without owning this object. It is taken out of the entity
// that holds it, and its back pointer is cleared in case something else still keeps it alive.
MWRelationship::~MWRelationship() {
    if (_hiddenInverseRelationship) {
        if (MWEntity* holder = _hiddenInverseRelationship->entity()) holder->_removeHiddenRelationship(_hiddenInverseRelationship);
        _hiddenInverseRelationship->_inverseRelationship.store(nullptr, std::memory_order_release);
    }
}

// --- Names of delete rules and join semantics ------------------------------------------------

Ref<BXString> MWRelationship::_nameForDeleteRule(int rule) {
    // A value outside 0 to 3 is logged and written as the first rule, so 4 gives
    // "MWDeleteRuleNullify". Join semantics are stricter: an unknown one raises.
    if (rule >= 0 && rule < 4) return BXStr(deleteRuleNames[rule]);
    BXLog("Invalid delete rule value:%d", rule);
    return BXStr(deleteRuleNames[0]);
}

// A null or unknown name ends in the log and in the nullify rule, so a misspelt rule does not stop
// the model from loading. The second argument serves the log message alone.
MWDeleteRule MWRelationship::_deleteRuleForName(const BXString* name, const BXString* relationshipName) {
    for (int rule = 0; rule < 4; ++rule)
        if (name && name->isEqualToString(deleteRuleNames[rule])) return static_cast<MWDeleteRule>(rule);
    BXLog("Invalid delete rule string:'%@' on entity with name:'%@'", name, relationshipName);
    return MWDeleteRuleNullify;
}

Ref<BXString> MWRelationship::_nameForJoinSemantic(int semantic) {
    if (semantic < 0 || semantic >= 4)
        BXException::raise(BXInvalidArgumentException, "_nameForJoinSemantic: unknown join semantic: %d\n", semantic);
    return BXStr(joinSemanticNames[semantic]);
}

// Names are compared in full. Null matches none of them and raises like an unknown name, so
// callers test for an absent value first.
MWJoinSemantic MWRelationship::_joinSemanticForName(const BXString* name) {
    for (int semantic = 0; semantic < 4; ++semantic)
        if (name && name->isEqualToString(joinSemanticNames[semantic])) return static_cast<MWJoinSemantic>(semantic);
    BXException::raise(BXInvalidArgumentException, "_semanticForName: unknown join semantic: %@\n", name);
}

// --- Property list ---------------------------------------------------------------------------

MWRelationship* MWRelationship::initWithPropertyList(BXDictionary* plist, BXObject* owner) {
    // The list is kept because joins and definition are not read here. They wait for
    // awakeWithPropertyList, which looks up attributes and other relationships by name.
    _plistToAwake = plist;
    _entity = BXCast<MWEntity>(owner);
    _name = MWCopy(plist->stringForKey("name"));
    // A property without a name cannot be found, and would be written back as an empty name.
    if (!_name || _name->isEmpty())
        BXException::raise(BXInvalidArgumentException, "a relationship of entity \"%@\" has no name",
                           _entity ? _entity->name() : nullptr);
    if (BXString* destinationName = plist->stringForKey("destination")) {
        // The destination is looked for in three places in turn: the entity's own model, then the
        // model's group, then the group's delegate. A name present in both the own model and
        // another one of the group therefore means the entity of the own model.
        MWModel* model = _entity ? _entity->model() : nullptr;
        MWModelGroup* group = groupOf(_entity);
        Ref<MWEntity> destination = model ? model->entityNamed(destinationName) : nullptr;
        if (!destination && group) destination = group->entityNamed(destinationName);
        BXSelector failed = BXSelectorFromString("relationship:failedToLookupDestinationNamed:");
        Ref<BXObject> delegate = !destination && group ? group->delegate() : nullptr;
        if (delegate && delegate->respondsToSelector(failed)) {
            Ref<BXObject> answer = delegate->performSelector(failed, {this, destinationName});
            // An answer that is not an entity becomes null through the cast and falls into the
            // exception below, just as if the delegate had not answered.
            destination = BXCast<MWEntity>(answer);
        }
        if (!destination)
            BXException::raise(BXInvalidArgumentException,
                               "%s: cannot find entity named %@ for destination of relationship %@ in entity %@.",
                               "initWithPropertyList:owner:", destinationName, _name, _entity ? _entity->name() : nullptr);
        // Stays null when the list names no destination, as with a flattened relationship, whose
        // destination follows from its path.
        _destination = destination;
    }
    _flags.isToMany = internal::MWFlagValue(plist, "isToMany");
    _flags.isMandatory = internal::MWFlagValue(plist, "isMandatory");
    _flags.ownsDestination = internal::MWFlagValue(plist, "ownsDestination");
    _flags.propagatesPrimaryKey = internal::MWFlagValue(plist, "propagatesPrimaryKey");
    BXDictionary* userInfo = plist->dictionaryForKey("userInfo");
    // "userInfo" wins over the key "userDictionary", which is read when the first holds no
    // dictionary.
    _userInfo = MWCopyUnlessEmpty(userInfo ? userInfo : plist->dictionaryForKey("userDictionary"));
    // The presence of the key switches batch faulting on, whatever the count.
    // encodeIntoPropertyList writes the key under the same flag, so a count of 0 survives reading
    // and writing.
    if (BXObject* count = plist->objectForKey("numberOfToManyFaultsToBatchFetch")) {
        _flags.useBatchFaulting = true;
        _batchCount = static_cast<unsigned>(internal::MWIntegerValue(count));
    }
    if (BXString* rule = plist->stringForKey("deleteRule")) _flags.deleteRule = _deleteRuleForName(rule, _name);
    if (BXString* qualifier = internal::MWNonEmptyString(plist, "qualifier")) {
        // The parser's message alone does not say which relationship is at fault.
        try {
            _qualifier = MWQualifier::qualifierWithQualifierFormat(qualifier);
        } catch (const BXException& e) {
            // The exception is raised again with its own name and user info, so a handler that
            // tells exceptions apart by name still recognises it.
            BXException::raiseWithReason(e.name(),
                                         BXFormat("qualifier of relationship \"%@\" in entity \"%@\" cannot be read: %@", _name,
                                                  _entity ? _entity->name() : nullptr, e.reason()),
                                         e.userInfo());
        }
    }
    if (BXString* semantic = internal::MWNonEmptyString(plist, "joinSemantic")) _joinSemantic = _joinSemanticForName(semantic);
    return this;
}

// Finishes a relationship that has been initialised but not awakened, and does nothing once the
// stored list is gone. The lock keeps two threads from awakening it together.
void MWRelationship::_awakeIfPending() {
    internal::MWModelLocked locked;
    // The local Ref is needed: awakeWithPropertyList clears _plistToAwake before it reads the
    // list, and that field may hold the last count.
    if (Ref<BXDictionary> plist = _plistToAwake) awakeWithPropertyList(plist);
}

void MWRelationship::awakeWithPropertyList(BXDictionary* plist) {
    if (_flags.isAwake) return;
    // Set before the work starts, so that a call which comes back to this relationship while its
    // path or joins are being resolved returns at once instead of starting over.
    _flags.isAwake = true;
    _plistToAwake = nullptr;
    // "definition" is preferred and "dataPath" is the fallback. Either one makes the relationship
    // flattened, and any "joins" in the same list are then not read.
    BXString* definition = internal::MWNonEmptyString(plist, "definition");
    if (!definition) definition = internal::MWNonEmptyString(plist, "dataPath");
    if (definition) {
        setDefinition(definition);
        // Dropping a path that does not resolve would make the relationship a plain one without
        // destination, and writing the model back would lose the definition.
        if (!_definitionArray)
            BXException::raise(BXInvalidArgumentException,
                               "relationship \"%@\" of entity \"%@\" has definition \"%@\", which does not lead through "
                               "relationships to a destination",
                               _name, _entity ? _entity->name() : nullptr, definition);
        return;
    }
    BXArray* joinPlists = plist->arrayForKey("joins");
    if (!joinPlists) return;
    for (const auto& element : *joinPlists) {
        auto joinPlist = BXCast<BXDictionary>(element.get());
        // An element that is not a dictionary is passed over, unlike a join whose attributes
        // cannot be found, which raises.
        if (!joinPlist) continue;
        BXString* sourceName = joinPlist->stringForKey("sourceAttribute");
        BXString* destinationName = joinPlist->stringForKey("destinationAttribute");
        MWAttribute* source = _entity ? _entity->attributeNamed(sourceName) : nullptr;
        MWAttribute* destination = _destination ? _destination->attributeNamed(destinationName) : nullptr;
        // A join left out would let the relationship match more rows than the model says.
        if (!source || !destination) {
            BXString* entityName = _entity ? _entity->name() : nullptr;
            BXString* destinationEntityName = _destination ? _destination->name() : nullptr;
            MWModel* model = _entity ? _entity->model() : nullptr;
            std::string file = model && model->path() ? BXFormat(" in model file \"%@\"", model->path()) : std::string();
            // The last two arguments name the side at fault. If the source attribute was found,
            // the destination entity and attribute are reported; if both are missing, the source
            // is reported.
            BXException::raise(BXInvalidArgumentException,
                               "relationship \"%@\" of entity \"%@\"%s joins \"%@\" to \"%@\" of destination entity \"%@\": "
                               "entity \"%@\" has no attribute \"%@\"",
                               _name, entityName, file, sourceName, destinationName, destinationEntityName,
                               source ? destinationEntityName : entityName, source ? destinationName : sourceName);
        }
        // The semantic belongs to the relationship as a whole, so one given in a join replaces the
        // value read by initWithPropertyList, and the last join that gives one decides. With
        // "MWInnerJoin" on the relationship and "MWLeftOuterJoin" on its second join, the result
        // is a left outer join.
        if (BXString* semantic = internal::MWNonEmptyString(joinPlist, "joinSemantic"))
            _joinSemantic = _joinSemanticForName(semantic);
        // Goes through addJoin so that joins from a file meet the same checks as joins added by an
        // edit.
        addJoin(MWJoin::joinWithSourceAttribute(source, destination));
    }
}

void MWRelationship::encodeIntoPropertyList(BXMutableDictionary* plist) {
    plist->setObject(_name ? _name.get() : BXStr("").get(), "name");
    // A flattened relationship writes its path in place of "isToMany" and "destination", since
    // both follow from the components of the path and could disagree with them if stored.
    if (isFlattened()) {
        if (Ref<BXString> text = definition()) plist->setObject(text, "definition");
    } else {
        plist->setObject(BXStr(_flags.isToMany ? "Y" : "N"), "isToMany");
        if (_destination) plist->setObject(_destination->name(), "destination");
    }
    internal::MWSetIfPresent(plist, "userInfo", _userInfo);
    if (_flags.useBatchFaulting)
        plist->setObject(BXString::stringWithFormat("%u", _batchCount), "numberOfToManyFaultsToBatchFetch");
    internal::MWSetFlag(plist, "isMandatory", _flags.isMandatory);
    internal::MWSetFlag(plist, "ownsDestination", _flags.ownsDestination);
    internal::MWSetFlag(plist, "propagatesPrimaryKey", _flags.propagatesPrimaryKey);
    // The nullify rule is left out, so its absence in a file stands for it.
    if (_flags.deleteRule != MWDeleteRuleNullify) plist->setObject(_nameForDeleteRule(_flags.deleteRule), "deleteRule");
    // The qualifier is written as text, which initWithPropertyList parses again when the model is
    // read.
    if (_qualifier) plist->setObject(_qualifier->description(), "qualifier");
    if (_joins && !_joins->isEmpty()) {
        auto joinPlists = make<BXMutableArray>();
        for (const auto& element : *_joins) {
            auto join = static_cast<MWJoin*>(element.get());
            auto joinPlist = make<BXMutableDictionary>();
            joinPlist->setObject(join->sourceAttribute()->name(), "sourceAttribute");
            joinPlist->setObject(join->destinationAttribute()->name(), "destinationAttribute");
            joinPlists->addObject(joinPlist);
        }
        plist->setObject(joinPlists, "joins");
    }
    // Written once for the relationship and not per join. _nameForJoinSemantic raises for a value
    // outside its table, so such a value cannot reach a file.
    plist->setObject(_nameForJoinSemantic(_joinSemantic), "joinSemantic");
}

Ref<BXString> MWRelationship::description() const {
    auto plist = make<BXMutableDictionary>();
    // The cast is needed because encodeIntoPropertyList is not declared const; its body assigns no
    // field of the relationship.
    const_cast<MWRelationship*>(this)->encodeIntoPropertyList(plist);
    return plist->description();
}

// --- Kinds and joins -------------------------------------------------------------------------

MWEntity* MWRelationship::destinationEntity() const {
    // A path ends where its last component ends. For a path of two relationships, the first
    // leading from A to B and the second from B to C, the answer is C. The call recurses when the
    // last component is itself flattened, which is why setDefinition refuses a path that reaches
    // its own relationship.
    if (_definitionArray && !_definitionArray->isEmpty())
        return static_cast<MWRelationship*>(_definitionArray->lastObject())->destinationEntity();
    return _destination.get();
}

Ref<BXString> MWRelationship::definition() const {
    // The path text is not stored; it is made from the component array on each call. Null means
    // that the relationship is not flattened.
    return _definitionArray ? _definitionArray->valueForSQLExpression(nullptr) : nullptr;
}

// One to-many step is enough to make a whole path to-many: to-one, to-many, to-one answers true.
// The own flag is not consulted for a path.
bool MWRelationship::isToMany() const {
    if (!_definitionArray) return _flags.isToMany;
    for (const auto& component : *_definitionArray)
        if (static_cast<MWRelationship*>(component.get())->isToMany()) return true;
    return false;
}

bool MWRelationship::isCompound() const { return _joins && _joins->count() > 1; }

// An empty array is answered as null, so callers have one case to test for a relationship without
// joins.
Ref<BXArray> MWRelationship::joins() const { return _joins && !_joins->isEmpty() ? _joins : nullptr; }

// Position i here and position i in destinationAttributes come from the same join, so the two
// arrays can be read in parallel.
Ref<BXArray> MWRelationship::sourceAttributes() const {
    if (!_joins || _joins->isEmpty()) return nullptr;
    BXArray::Storage attributes;
    for (const auto& join : *_joins) attributes.emplace_back(static_cast<MWJoin*>(join.get())->sourceAttribute());
    return make<BXArray>(std::move(attributes));
}

Ref<BXArray> MWRelationship::destinationAttributes() const {
    if (!_joins || _joins->isEmpty()) return nullptr;
    BXArray::Storage attributes;
    for (const auto& join : *_joins) attributes.emplace_back(static_cast<MWJoin*>(join.get())->destinationAttribute());
    return make<BXArray>(std::move(attributes));
}

// Answers an empty array when there are no joins, where sourceAttributes answers null.
Ref<BXArray> MWRelationship::_sourceAttributeNames() const {
    BXArray::Storage names;
    if (_joins)
        for (const auto& join : *_joins) names.emplace_back(static_cast<MWJoin*>(join.get())->sourceAttribute()->name());
    return make<BXArray>(std::move(names));
}

// True when the relationship leads to the parent entity and joins primary key to primary key.
// Attributes are compared by identity.
bool MWRelationship::isParentRelationship() {
    MWEntity* destination = destinationEntity();
    if (!_entity || !destination || destination != _entity->parentEntity()) return false;
    Ref<BXArray> sources = sourceAttributes();
    return sources && internal::containsIdenticalObjectsInArray(sources, _entity->primaryKeyAttributes()) &&
           internal::containsIdenticalObjectsInArray(destinationAttributes(), destination->primaryKeyAttributes());
}

// Tells whether the destination's rows carry the key. A to-one relationship qualifies when its
// source attributes are exactly the entity's primary key. With the key {a, b}, joins from a and b
// answer true, while a join from a alone fails on the counts, 1 against 2.
bool MWRelationship::foreignKeyInDestination() {
    if (isToMany()) return true;
    Ref<BXArray> sources = sourceAttributes();
    Ref<BXArray> keys = _entity ? _entity->primaryKeyAttributes() : nullptr;
    if (!sources || !keys || sources->count() != keys->count()) return false;
    for (const auto& source : *sources)
        if (!keys->containsObjectIdenticalTo(source.get())) return false;
    return true;
}

Ref<BXString> MWRelationship::valueForSQLExpression(BXObject*) const { return _name; }

bool MWRelationship::referencesProperty(BXObject* property) const {
    // For a flattened relationship the path decides and the joins are not looked at.
    if (_definitionArray) return _definitionArray->referencesObject(property);
    if (_joins)
        for (const auto& element : *_joins) {
            auto join = static_cast<MWJoin*>(element.get());
            if (join->sourceAttribute() == property || join->destinationAttribute() == property) return true;
        }
    return false;
}

// Answers the first join that has the attribute on either side. The comparison is by equality,
// where referencesProperty compares identity.
MWJoin* MWRelationship::joinForAttribute(MWAttribute* attribute) const {
    if (_joins)
        for (const auto& element : *_joins) {
            auto join = static_cast<MWJoin*>(element.get());
            if (BXEqualObjects(join->sourceAttribute(), attribute) || BXEqualObjects(join->destinationAttribute(), attribute))
                return join;
        }
    return nullptr;
}

// All checks come before the first change, so a join that is refused leaves the relationship, its
// caches and its observers as they were.
void MWRelationship::addJoin(MWJoin* join) {
    if (isFlattened())
        BXException::raise(BXInvalidArgumentException, "Unable to add a join to a flattened relationship");
    MWAttribute* source = join->sourceAttribute();
    MWAttribute* destination = join->destinationAttribute();
    BXString* entityName = _entity ? _entity->name() : nullptr;
    if (!source || !destination)
        BXException::raise(BXInvalidArgumentException,
                           "unable to add join %@ to relationship %@ in entity %@ because the join has no %s", join, _name,
                           entityName, source ? "destinationAttribute" : "sourceAttribute");
    if (source->isFlattened() || destination->isFlattened())
        BXException::raise(BXInvalidArgumentException,
                           "unable to add join %@ to relationship %@ in entity %@ because either the source attribute or "
                           "destination attribute is a flattened attribute.",
                           join, _name, entityName);
    if (source->entity() != _entity)
        BXException::raise(BXInvalidArgumentException,
                           "unable to add join %@ to relationship %@ in entity %@ because the sourceAttribute's entity (%@) "
                           "doesn't match this relationship's entity",
                           join, _name, entityName, source->entity() ? source->entity()->name() : nullptr);
    // Without a destination any entity is accepted here, and _joinsChanged then takes the
    // destination from this first join. Later joins have to lead to the same entity.
    if (_destination && destination->entity() != _destination)
        BXException::raise(BXInvalidArgumentException,
                           "unable to add join %@ to relationship %@ in entity %@ because the destinationAttribute's "
                           "entity (%@) doesn't match this relationship's destinationEntity",
                           join, _name, entityName, destination->entity() ? destination->entity()->name() : nullptr);
    _flushCache();
    willChange(this);
    // A new array replaces the old one instead of being changed in place, so a caller that holds
    // the answer of joins() keeps a stable list.
    _joins = _joins ? _joins->arrayByAddingObject(join) : BXArray::arrayWithObject(join);
    _joinsChanged();
    if (_entity) _entity->_setIsEdited();
}

void MWRelationship::removeJoin(MWJoin* join) {
    if (!join || !_joins) return;
    // The flush precedes the removal because removing the last join clears the destination, and
    // the inverse could then no longer be checked and told.
    _flushCache();
    willChange(this);
    auto remaining = make<BXMutableArray>(_joins->storage());
    remaining->removeObjectIdenticalTo(join);
    _joins = make<BXArray>(remaining->storage());
    _joinsChanged();
    if (_entity) _entity->_setIsEdited();
}

// Keeps the destination in step with the joins. Removing the last join clears it, which lets the
// next join lead to another entity; a destination already set is otherwise kept.
void MWRelationship::_joinsChanged() {
    if (!_joins || _joins->isEmpty()) {
        _destination = nullptr;
        return;
    }
    if (!_destination) _destination = static_cast<MWJoin*>(_joins->firstObject())->destinationAttribute()->entity();
}

// --- Inverses --------------------------------------------------------------------------------

bool MWRelationship::isReciprocalToRelationship(MWRelationship* other) {
    // The other relationship has to lead back to this one's entity, and both have to be of the
    // same kind, flattened or not.
    if (!other || other->destinationEntity() != _entity) return false;
    if (isFlattened() != other->isFlattened()) return false;
    if (isFlattened()) {
        size_t count = _definitionArray->count();
        if (other->_definitionArray->count() != count) return false;
        for (size_t k = 0; k < count; ++k) {
            // The paths are compared in opposite directions, since the way back starts at the far
            // end. With three components, index 2 here is paired with index 0 there, then 1 with
            // 1, then 0 with 2.
            auto mine = static_cast<MWRelationship*>(_definitionArray->objectAtIndex(count - 1 - k));
            auto theirs = static_cast<MWRelationship*>(other->_definitionArray->objectAtIndex(k));
            if (!mine->isReciprocalToRelationship(theirs)) return false;
        }
        return true;
    }
    size_t count = _joins ? _joins->count() : 0;
    // With equal counts, the loop below dereferences the other's joins only when they exist. Two
    // relationships without joins pass with 0 on both sides.
    if ((other->_joins ? other->_joins->count() : 0) != count) return false;
    for (size_t i = count; i-- > 0;) {
        auto join = static_cast<MWJoin*>(_joins->objectAtIndex(i));
        bool found = false;
        // The joins need not be listed in the same order on both sides; each join here looks for a
        // partner among all of theirs.
        for (const auto& theirs : *other->_joins)
            if (join->isReciprocalToJoin(static_cast<MWJoin*>(theirs.get()))) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

bool MWRelationship::inverseIsStillValid() const {
    // The cached inverse is not owned: it counts only while the destination still holds it,
    // which is checked without touching it.
    MWRelationship* inverse = _inverseRelationship.load(std::memory_order_acquire);
    // A pointer to the relationship itself is the mark for "searched, none found". It counts as
    // valid, which spares a repeated search; null means not searched yet.
    if (!inverse || inverse == this) return inverse != nullptr;
    MWEntity* destination = destinationEntity();
    return destination && destination->_holdsRelationship(inverse);
}

// The usual case is answered from the cache without the lock. Otherwise the cache is checked again
// under the lock, because another thread may have finished the search in the meantime. The mark
// for "none found" is turned into null for the caller.
MWRelationship* MWRelationship::inverseRelationship() {
    if (inverseIsStillValid()) {
        MWRelationship* inverse = _inverseRelationship.load(std::memory_order_acquire);
        return inverse == this ? nullptr : inverse;
    }
    internal::MWModelLocked locked;
    if (!inverseIsStillValid()) {
        // Kept only once the search is done: a destination whose relationships fail to build
        // raises again on the next request instead of leaving "none found" behind.
        MWRelationship* found = this;  // none found, until the next flush
        MWEntity* destination = destinationEntity();
        Ref<BXArray> candidates = destination ? destination->relationships() : nullptr;
        if (candidates)
            for (size_t i = candidates->count(); i-- > 0;) {
                auto candidate = static_cast<MWRelationship*>(candidates->objectAtIndex(i));
                // Candidates are tried from the last to the first, so if several are reciprocal,
                // the one listed last becomes the inverse.
                if (isReciprocalToRelationship(candidate)) {
                    found = candidate;
                    break;
                }
            }
        _inverseRelationship.store(found, std::memory_order_release);
    }
    MWRelationship* inverse = _inverseRelationship.load(std::memory_order_acquire);
    return inverse == this ? nullptr : inverse;
}

MWRelationship* MWRelationship::hiddenInverseRelationship() {
    internal::MWModelLocked locked;
    if (_hiddenInverseRelationship) return _hiddenInverseRelationship;
    MWEntity* destination = destinationEntity();
    if (!destination || !_entity) return nullptr;
    Ref<MWRelationship> hidden = make<MWRelationship>();
    // Entity and relationship name both go into the name, which keeps the hidden ones in a
    // destination apart: "customer" of "Order" becomes "_mwfInv_Order_customer".
    hidden->_name = BXString::stringWithFormat("_mwfInv_%@_%@", _entity->name(), _name);
    hidden->_entity = destination;
    if (isFlattened()) {
        std::string path;
        // The path back consists of the inverses in reverse order: for a path a.b it is the
        // inverse of b, a dot, then the inverse of a.
        for (size_t i = _definitionArray->count(); i-- > 0;) {
            MWRelationship* inverse = static_cast<MWRelationship*>(_definitionArray->objectAtIndex(i))->anyInverseRelationship();
            // Nothing has been registered yet, so giving up here leaves no half-built relationship
            // in the destination.
            if (!inverse) return nullptr;
            if (!path.empty()) path += '.';
            path += inverse->name()->utf8();
        }
        hidden->_definitionArray = destination->_parseRelationshipPath(BXStr(path));
    } else if (_joins) {
        hidden->_destination = _entity;
        for (size_t i = _joins->count(); i-- > 0;) {
            auto join = static_cast<MWJoin*>(_joins->objectAtIndex(i));
            // Each join is turned round and the order reversed: a to x, b to y becomes y to b, x
            // to a.
            hidden->_joins = hidden->_joins ? hidden->_joins->arrayByAddingObject(
                                                  MWJoin::joinWithSourceAttribute(join->destinationAttribute(), join->sourceAttribute()))
                                            : BXArray::arrayWithObject(MWJoin::joinWithSourceAttribute(
                                                  join->destinationAttribute(), join->sourceAttribute()));
        }
    }
    // Set in advance, so that asking the hidden relationship for its inverse leads back here
    // without a search.
    hidden->_inverseRelationship.store(this, std::memory_order_release);
    destination->_addHiddenRelationship(hidden);
    _hiddenInverseRelationship = hidden;
    return _hiddenInverseRelationship;
}

// Prefers an inverse that the model declares and makes a hidden one when there is none. The answer
// can still be null, for instance without a destination.
MWRelationship* MWRelationship::anyInverseRelationship() {
    if (MWRelationship* inverse = inverseRelationship()) return inverse;
    return hiddenInverseRelationship();
}

// The primary key can be passed along when the joins use primary key attributes on both sides and
// the inverse does not already propagate its own key the other way.
bool MWRelationship::isPropagatesPrimaryKeyPossible() {
    MWEntity* destination = destinationEntity();
    if (!_entity || !destination) return false;
    auto subset = [](const BXArray* attributes, const BXArray* keys) {
        // No attributes count as a subset, so a relationship without joins passes both tests.
        if (!attributes) return true;
        for (const auto& attribute : *attributes)
            if (!keys || !keys->containsObjectIdenticalTo(attribute.get())) return false;
        return true;
    };
    if (!subset(sourceAttributes(), _entity->primaryKeyAttributes())) return false;
    if (!subset(destinationAttributes(), destination->primaryKeyAttributes())) return false;
    MWRelationship* inverse = inverseRelationship();
    return !inverse || !inverse->propagatesPrimaryKey();
}

// --- Caches and teardown ---------------------------------------------------------------------

void MWRelationship::_flushCache() {
    _sourceRowToForeignKeyMappingCache.reset();
    _keyMap.reset();
    if (inverseIsStillValid()) {
        // The pointer is cleared before the inverse is flushed. The inverse usually points back
        // here, and its own flush would otherwise call this one again without end.
        MWRelationship* inverse = _inverseRelationship.exchange(nullptr, std::memory_order_acq_rel);
        if (inverse != this) inverse->_flushCache();
    }
    // Reached with a pointer that is no longer valid as well; it is forgotten without being
    // followed, since the object may be gone.
    _inverseRelationship.store(nullptr, std::memory_order_release);
    // The hidden inverse was derived from the joins or path about to change. It is taken out of
    // its entity and loses its back pointer, and hiddenInverseRelationship builds a new one when
    // asked.
    if (Ref<MWRelationship> hidden = std::move(_hiddenInverseRelationship)) {
        if (MWEntity* holder = hidden->_entity) holder->_removeHiddenRelationship(hidden);
        hidden->_inverseRelationship.store(nullptr, std::memory_order_release);
    }
}

void MWRelationship::_disconnect() {
    // Must come first: the cached inverse is checked through the destination entity, which the
    // next lines clear.
    _flushCache();
    _destination = nullptr;
    _definitionArray = nullptr;
    _joins = nullptr;
}

// --- Editing ---------------------------------------------------------------------------------

Ref<BXException> MWRelationship::validateName(BXString* name) {
    switch (internal::MWCheckNameCharacters(name)) {
    case internal::MWNameCheck::Empty:
        return validationExceptionWithFormat("invalid name \"%@\": relationship names cannot be nil or empty", name);
    case internal::MWNameCheck::BadInitialCharacter:
        return validationExceptionWithFormat("invalid name \"%@\": illegal initial character", name);
    case internal::MWNameCheck::BadCharacter:
        return validationExceptionWithFormat(
            "invalid name \"%@\": relationship names must contain only alphanumeric characters", name);
    case internal::MWNameCheck::Valid:
        break;
    }
    // Keeping the present name is accepted, as is any well-formed name while there is no entity.
    // Otherwise attributes and relationships share one set of names, so a clash with either is
    // refused.
    if (!_entity || BXEqualObjects(name, _name.get())) return nullptr;
    if (_entity->anyAttributeNamed(name) || _entity->anyRelationshipNamed(name))
        return validationExceptionWithFormat("Entity %@ already has a relationship named: %@", _entity->name(), name);
    return nullptr;
}

void MWRelationship::setName(BXString* name) {
    if (BXEqualObjects(name, _name.get())) return;
    if (Ref<BXException> invalid = validateName(name)) invalid->raise();
    // Everything is loaded under the old name first. Property lists not yet awakened refer to
    // relationships by name in their definitions, and those would no longer resolve after the
    // rename.
    if (_name && !_name->isEmpty() && _entity && _entity->model()) {
        if (MWModelGroup* group = _entity->model()->modelGroup()) group->loadAllModelObjects();
        else _entity->model()->loadAllModelObjects();
    }
    willChange(this);
    _name = MWCopy(name);
    if (_entity) _entity->_propertyWasRenamed();
}

// Null text removes the definition. A path that cannot be used leaves no definition either and
// raises nothing here; awakeWithPropertyList checks for that and raises.
void MWRelationship::setDefinition(BXString* text) {
    if (!_entity) return;
    _flushCache();
    willChange(this);
    _definitionArray = text ? _entity->_parseRelationshipPath(text) : nullptr;
    // A path that leads back to this relationship has no destination to end in.
    if (internal::MWPathReachesRelationship(_definitionArray, this)) _definitionArray = nullptr;
    _entity->_setIsEdited();
}

void MWRelationship::setEntity(MWEntity* entity) {
    if (entity == _entity) return;
    _flushCache();
    willChange(this);
    MWEntity* old = _entity;
    // The old entity is asked by name, and the relationship is removed only if the answer is this
    // very object. Another relationship of the same name stays where it is.
    if (old && old->relationshipNamed(_name) == this) old->removeRelationship(this);
    _entity = entity;
}

void MWRelationship::setToMany(bool flag) {
    // For a path the kind follows from the components. Setting the value it already has is
    // accepted silently, and a different one raises.
    if (isFlattened()) {
        if (flag != isToMany())
            BXException::raise(BXInvalidArgumentException, "Unable to change from to-many to to one a flattened relationship");
        return;
    }
    if (flag == _flags.isToMany) return;
    willChange(this);
    _flags.isToMany = flag;
    if (_entity) _entity->_setIsEdited();
}

void MWRelationship::setJoinSemantic(MWJoinSemantic semantic) {
    willChange(this);
    _joinSemantic = semantic;
}

void MWRelationship::setUserInfo(BXDictionary* userInfo) {
    willChange(this);
    _userInfo = MWCopyUnlessEmpty(userInfo);
    if (_entity) _entity->_setIsEdited();
}

void MWRelationship::beautifyName() { setName(nameForExternalName(_name, BXStr("_"), false)); }

void MWRelationship::setNumberOfToManyFaultsToBatchFetch(unsigned count) {
    willChange(this);
    // Any count switches batch faulting on, 0 included, and from then on the count is written to
    // the property list.
    _flags.useBatchFaulting = true;
    _batchCount = count;
}

void MWRelationship::setDeleteRule(MWDeleteRule rule) {
    if (rule == _flags.deleteRule) return;
    willChange(this);
    _flags.deleteRule = rule;
}

void MWRelationship::setIsMandatory(bool flag) {
    if (flag == _flags.isMandatory) return;
    willChange(this);
    _flags.isMandatory = flag;
}

void MWRelationship::setOwnsDestination(bool flag) {
    if (flag == _flags.ownsDestination) return;
    willChange(this);
    _flags.ownsDestination = flag;
}

void MWRelationship::setPropagatesPrimaryKey(bool flag) {
    if (flag == _flags.propagatesPrimaryKey) return;
    willChange(this);
    _flags.propagatesPrimaryKey = flag;
}

void MWRelationship::setAuxiliaryQualifier(MWQualifier* qualifier) {
    willChange(this);
    _qualifier = qualifier;
}

// --- Validation ------------------------------------------------------------------------------

Ref<BXException> MWRelationship::validateValue(Ref<BXObject>& value) {
    // An optional relationship accepts every value. A mandatory one needs a value that is not null
    // if it is to-one, and a non-empty array if it is to-many. The problem is answered as an
    // exception object and not raised, so the caller decides what to do with it.
    if (!_flags.isMandatory) return nullptr;
    BXString* entityName = _entity ? _entity->name() : nullptr;
    BXString* destinationName = destinationEntity() ? destinationEntity()->name() : nullptr;
    if (!isToMany()) {
        if (MWIsNull(value))
            return validationExceptionWithFormat("The %@ property of %@ must have a %@ assigned", _name, entityName,
                                                 destinationName);
        return nullptr;
    }
    // A value that is not an array fails the cast and is reported like an empty one.
    auto array = BXCast<BXArray>(value);
    if (!array || array->isEmpty())
        return validationExceptionWithFormat("The %@ property of %@ must have at least one %@", _name, entityName,
                                             destinationName);
    return nullptr;
}
