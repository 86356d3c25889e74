// MWAttributeDefinition.cpp - normalising an attribute's definition down to column attributes.
//
// A derived attribute may use other derived or flattened attributes, and a flattened attribute
// may end in one. Before a parsed definition is kept it is normalised into an equivalent one
// that mentions only column attributes, each reached through the relationship path that leads
// to it: derived attributes are replaced by their own definitions, and property paths are
// joined onto the path that reaches them. So, with yearlySalary defined as salary * 12 and
// toDepartment.monthlyBudget as budget / 12:
//   yearlySalary + bonus            ->  (salary * 12) + bonus
//   toDepartment.monthlyBudget * 2  ->  (toDepartment.budget / 12) * 2
// An expression of several pieces that is put into another one is wrapped in parentheses, so
// that it keeps its meaning there.
//
// An attribute that was read but is still waiting for its turn to be awakened (it comes later in
// the file, or its entity is being built right now) is awakened first, so that the result does
// not depend on the order in which attributes and entities are read. So is one whose awakening
// is under way further up the thread's stack but waits for a build that reading its definition's
// text started: Department's locationCity reads "toLocation.city", which builds Department's
// relationships, whose join builds Employee's attributes, and Employee's departmentCity
// ("toDepartment.locationCity") needs locationCity's definition before locationCity has it. It
// is read and normalised again there, and kept; the awakening further up finds it done and drops
// its own result.
//
// A definition that leads back to the attribute being defined, directly or through the
// definitions it uses, normalises to none: it could never be rendered. Each thread keeps the
// chain of attributes it is awakening for the definitions that need them, each needed by the one
// before it; one that is needed again while it is in the chain closes a cycle, and every attribute
// of the cycle is left without its definition, whichever of them was asked for first. Reading
// the text of a definition reads names, not definitions, so whatever it builds starts a chain of
// its own.
#include "model/MWAttribute.h"

#include "model/MWEntity.h"
#include "model/MWExpressionArray.h"
#include "model/MWRelationship.h"
#include "model/internal/MWDefinitions.h"
#include "model/internal/MWModelLock.h"
#include "model/internal/MWPropertyListValues.h"

#include <vector>

namespace {

bool isEmptyText(const BXString* text) { return !text || text->isEmpty(); }

// A general expression whose elements can be spliced into another without changing its text.
bool isSpliceable(const MWExpressionArray* array) {
    return !array->_isPropertyPath() && isEmptyText(array->prefix()) && isEmptyText(array->infix()) &&
           isEmptyText(array->suffix());
}

// A new property path: the elements of `path`, then the first `count` elements of `tail`.
Ref<MWExpressionArray> joinedPath(const BXArray* path, const BXArray* tail, size_t count) {
    Ref<MWExpressionArray> joined = MWExpressionArray::propertyPath();
    if (path)
        for (const auto& element : *path) joined->addObject(element.get());
    for (size_t i = 0; i < count; ++i) joined->addObject(tail->objectAtIndex(i));
    return joined;
}

// The attributes this thread is awakening for the definitions that need them; the current chain
// is the part from `chainStart` on. Only the thread that holds the model lock awakens attributes.
struct ChainLink {
    MWAttribute* attribute;
    bool isInCycle;
};
thread_local std::vector<ChainLink> chainLinks;
thread_local size_t chainStart = 0;

// The attribute as the last link of the current chain, for its lifetime.
class LinkInChain {
public:
    explicit LinkInChain(MWAttribute* attribute) : _index(chainLinks.size()) { chainLinks.push_back({attribute, false}); }
    ~LinkInChain() { chainLinks.pop_back(); }
    LinkInChain(const LinkInChain&) = delete;
    LinkInChain& operator=(const LinkInChain&) = delete;
    bool isInCycle() const { return chainLinks[_index].isInCycle; }

private:
    size_t _index;
};

// When the attribute is in the current chain, marks it and every link after it as a cycle.
bool closesCycle(const MWAttribute* attribute) {
    for (size_t i = chainStart; i < chainLinks.size(); ++i)
        if (chainLinks[i].attribute == attribute) {
            for (size_t j = i; j < chainLinks.size(); ++j) chainLinks[j].isInCycle = true;
            return true;
        }
    return false;
}

}  // namespace

internal::MWFreshDefinitionChain::MWFreshDefinitionChain() : _start(chainStart) { chainStart = chainLinks.size(); }

internal::MWFreshDefinitionChain::~MWFreshDefinitionChain() { chainStart = _start; }

bool MWAttribute::_awakeIfPending() {
    internal::MWModelLocked locked;
    Ref<BXDictionary> plist = _plistToAwake;
    if (!plist) return true;
    if (!_flags.isAwake) {
        awake(plist);
        return true;
    }
    if (closesCycle(this)) return false;
    awakeDefinition(plist);
    return true;
}

bool MWAttribute::awakeDefinition(BXDictionary* plist) {
    BXString* text = internal::MWNonEmptyString(plist, "definition");
    // An older stored form of a definition, which a column name overrides.
    auto older = text || plist->stringForKey("columnName") ? nullptr : BXCast<BXDictionary>(plist->objectForKey("externalName"));
    if (!text && !older) return false;
    Ref<MWExpressionArray> definition;
    {
        internal::MWFreshDefinitionChain fresh;
        if (older) definition = internal::MWWrappedDefinition(objectForPlist(older));
        else if (MWEntity* owner = entity()) definition = internal::MWWrappedDefinition(owner->_parseDescription(text));
    }
    if (definition && _plistToAwake) {
        LinkInChain link(this);
        definition = internal::MWWrappedDefinition(_normalizeDefinition(definition, nullptr));
        if (link.isInCycle()) definition = nullptr;
    }
    // A definition that needed this one while it was being read has awakened it meanwhile.
    if (!_plistToAwake) return true;
    _plistToAwake = nullptr;
    if (older) {
        if (definition) _setDefinitionArray(definition);
        return true;
    }
    // A definition that cannot be used leaves the attribute without column or definition.
    if (definition) keepDefinition(definition);
    flushParent();
    return true;
}

Ref<MWExpressionArray> internal::MWWrappedDefinition(Ref<BXObject> element) {
    if (!element) return nullptr;
    if (auto array = BXCast<MWExpressionArray>(element.get())) return Ref<MWExpressionArray>(array);
    auto wrapped = make<MWExpressionArray>();
    wrapped->addObject(element);
    return wrapped;
}

Ref<BXObject> MWAttribute::_normalizeDefinition(BXObject* definition, const BXArray* path) {
    if (!definition) return nullptr;

    if (auto attribute = BXCast<MWAttribute>(definition)) {
        if (attribute == this || !attribute->_awakeIfPending()) return nullptr;
        if (attribute->isDerived()) return _normalizeDefinition(attribute->_definitionArray(), path);
        if (!path || path->isEmpty()) return Ref<BXObject>(attribute);
        Ref<MWExpressionArray> reached = joinedPath(path, nullptr, 0);
        reached->addObject(attribute);
        return reached;
    }

    auto array = BXCast<MWExpressionArray>(definition);
    if (!array) return Ref<BXObject>(definition);  // text and values stay as they are
    if (array->isEmpty()) return Ref<BXObject>(array);

    if (array->_isPropertyPath()) {
        Ref<MWExpressionArray> reached = joinedPath(path, array, array->count() - 1);
        BXObject* last = array->lastObject();
        if (last == this) return nullptr;
        auto target = BXCast<MWAttribute>(last);
        if (target && !target->_awakeIfPending()) return nullptr;
        if (target && target->isDerived()) return _normalizeDefinition(target->_definitionArray(), reached);
        reached->addObject(last);
        return reached;
    }

    auto result = make<MWExpressionArray>(array->prefix(), array->infix(), array->suffix());
    const bool canSplice = isEmptyText(array->infix());
    for (const auto& element : *array) {
        Ref<BXObject> normalized = _normalizeDefinition(element.get(), path);
        if (!normalized) return nullptr;
        auto nested = BXCast<MWExpressionArray>(normalized.get());
        if (!nested || !canSplice || !isSpliceable(nested)) {
            result->addObject(normalized);
            continue;
        }
        // The only element of the definition needs no parentheses, nor does a single piece.
        bool parenthesize = array->count() > 1 && nested->count() > 1;
        if (parenthesize) result->addObject(BXStr("("));
        for (const auto& piece : *nested) result->addObject(piece.get());
        if (parenthesize) result->addObject(BXStr(")"));
    }
    return result;
}
