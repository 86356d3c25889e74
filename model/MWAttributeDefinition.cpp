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
// not depend on the order in which attributes and entities are read.
//
// A definition that leads back to the attribute being defined, directly or through the
// definitions it uses, normalises to none: it could never be rendered.
#include "model/MWAttribute.h"

#include "model/MWExpressionArray.h"
#include "model/MWRelationship.h"
#include "model/internal/MWDefinitions.h"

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

}  // namespace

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
        if (attribute == this) return nullptr;
        attribute->_awakeIfPending();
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
        if (target) target->_awakeIfPending();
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
