// MWExpressionArray.cpp - the parsed form of a definition: text pieces, properties and paths.
#include "model/MWExpressionArray.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWRelationship.h"
#include "model/internal/MWDefinitions.h"
#include "model/internal/MWPropertyListValues.h"

#include "control/MWNull.h"
#include "plinth/BXNumber.h"

using internal::MWCopy;

// Turns parsed definitions back into text, by recursion between two functions. An array's
// valueForSQLExpression asks MWValueForSQLExpression for the text of each element, and that
// function picks a rendering by class, which for a nested array leads back to the array's method.
// The expression argument selects the mode and is passed down unchanged: with one, a property path
// is delegated whole to it; with none, the definition's own text comes back. A none result means
// "contributes nothing" and is skipped by the enclosing array.
BX_DEFINE_CLASS(MWExpressionArray, BXMutableArray)

namespace {

BXSelector renderSelector() { return BXSelectorFromString("valueForSQLExpression:"); }

// True when the object's class registers its own rendering, not just the one every object has.
bool rendersItselfByName(const BXObject* object) {
    // The selector is registered on every object, so finding an invoker proves nothing. Only one
    // that differs from the root class's shows that the class, or a superclass below the root,
    // supplies its own.
    const BXInvoker* own = object->classObject()->methodForSelector(renderSelector());
    return own && own != BXObject::staticClass()->methodForSelector(renderSelector());
}

// A property path ending in an attribute that has become derived since the path was made (its
// definition was set later) stands for that definition reached through the path; its text is
// that of the definition normalised onto the path, in parentheses when it has several pieces.
// None for any other path.
Ref<BXString> expandedPathText(const MWExpressionArray* path) {
    auto target = BXCast<MWAttribute>(path->lastObject());
    if (!target || !target->isDerived()) return nullptr;
    // Everything but the last element. The caller has already checked _isPropertyPath, so the path
    // is not empty and count() - 1 cannot wrap. For toDepartment.toLocation.city the count is 3
    // and the first two elements remain.
    Ref<BXArray> reaching = path->subarrayWithRange(0, path->count() - 1);
    Ref<BXObject> expanded = target->_normalizeDefinition(target->_definitionArray(), reaching);
    if (!expanded) return nullptr;
    Ref<BXString> text = MWValueForSQLExpression(expanded, nullptr);
    auto general = BXCast<MWExpressionArray>(expanded.get());
    // A path or a single piece reads as one operand and needs no parentheses. Several pieces, such
    // as salary * 12, would regroup with their neighbours if placed bare after "100 /".
    if (text && general && !general->_isPropertyPath() && general->count() > 1)
        return BXString::stringWithFormat("(%@)", text);
    return text;
}

}  // namespace

// Narrower than what MWValueForSQLExpression can render: a string, or an object with just a
// "stringValue", does not count unless its class registers its own rendering.
bool internal::MWIsSQLElement(const BXObject* object) {
    if (!object) return false;
    return BXCast<const MWExpressionArray>(object) || BXCast<const MWAttribute>(object) ||
           BXCast<const MWRelationship>(object) || BXCast<const MWEntity>(object) || BXCast<const BXNumber>(object) ||
           object == MWNull::null() || rendersItselfByName(object);
}

MWExpressionArray::MWExpressionArray() : _prefix(BXStr("")), _infix(BXStr("")), _suffix(BXStr("")) {}

MWExpressionArray::MWExpressionArray(BXString* prefix, BXString* infix, BXString* suffix)
    : _prefix(MWCopy(prefix)), _infix(MWCopy(infix)), _suffix(MWCopy(suffix)) {}

MWExpressionArray* MWExpressionArray::initWithPrefix(BXString* prefix, BXString* infix, BXString* suffix) {
    setPrefix(prefix);
    setInfix(infix);
    setSuffix(suffix);
    return this;
}

// The old elements go first, so `array` must not be this array itself. Prefix, infix and suffix
// are left as they are.
MWExpressionArray* MWExpressionArray::initWithArray(const BXArray* array, bool copyItems) {
    _objects.clear();
    if (array)
        for (const auto& element : *array) _objects.push_back(copyItems ? element->copy() : element);
    return this;
}

MWExpressionArray* MWExpressionArray::initWithObjects(BXObject* const* objects, size_t count) {
    _objects.clear();
    for (size_t i = 0; i < count; ++i) addObject(objects[i]);
    return this;
}

MWExpressionArray* MWExpressionArray::initWithCapacity(size_t capacity) {
    _objects.clear();
    _objects.reserve(capacity);
    return this;
}

Ref<MWExpressionArray> MWExpressionArray::propertyPath() { return make<MWExpressionArray>(nullptr, BXStr("."), nullptr); }

void MWExpressionArray::setPrefix(BXString* prefix) { _prefix = MWCopy(prefix); }
void MWExpressionArray::setInfix(BXString* infix) { _infix = MWCopy(infix); }
void MWExpressionArray::setSuffix(BXString* suffix) { _suffix = MWCopy(suffix); }

// Compares by identity, not equality, and descends only into nested expression arrays; the
// definition behind a derived attribute is not searched.
bool MWExpressionArray::referencesObject(const BXObject* object) const {
    for (const auto& element : _objects) {
        if (element.get() == object) return true;
        if (auto nested = BXCast<MWExpressionArray>(element.get()); nested && nested->referencesObject(object))
            return true;
    }
    return false;
}

bool MWExpressionArray::_isPropertyPath() const {
    if (_objects.empty()) return false;
    // Written as i + 1 < size so that the last element is left out without an unsigned
    // subtraction.
    for (size_t i = 0; i + 1 < _objects.size(); ++i)
        if (!BXCast<MWRelationship>(_objects[i].get())) return false;
    // Decides the one-element case, where the loop above never runs: a lone relationship is a
    // path, a lone attribute is not.
    return BXCast<MWRelationship>(_objects.front().get()) != nullptr;
}

Ref<BXString> MWExpressionArray::valueForSQLExpression(BXObject* expression) const {
    if (_objects.empty()) return nullptr;
    // The path's own prefix, infix and suffix play no part here; the expression decides the whole
    // text. An answer that is not a string becomes none.
    if (expression && _isPropertyPath()) {
        Ref<BXObject> text = expression->performSelector(BXSelectorFromString("sqlStringForAttributePath:"),
                                                         {const_cast<MWExpressionArray*>(this)});
        return Ref<BXString>(BXCast<BXString>(text));
    }
    // Tried before the plain join; when the last element is not a derived attribute this gives
    // none and the path is joined by its infix below.
    if (!expression && _isPropertyPath())
        if (Ref<BXString> expanded = expandedPathText(this)) return expanded;
    std::string text = _prefix ? _prefix->utf8() : std::string();
    bool any = false;
    for (const auto& element : _objects) {
        Ref<BXString> piece = MWValueForSQLExpression(element.get(), expression);
        // Skipped pieces must not leave a stray infix, hence the `any` flag instead of an index:
        // "a", "", "b" with infix "." gives "a.b".
        if (!piece || piece->isEmpty()) continue;
        if (any && _infix) text += _infix->view();
        text += piece->view();
        any = true;
    }
    // Drops the prefix already placed in `text`, so an array in "(" and ")" whose elements all
    // render empty gives none, not "()".
    if (!any) return nullptr;
    if (_suffix) text += _suffix->view();
    return BXStr(text);
}

Ref<BXObject> MWExpressionArray::copy() const {
    auto copy = make<MWExpressionArray>(_prefix.get(), _infix.get(), _suffix.get());
    // Nested expression arrays are copied in turn through their own copy(), so editing them in the
    // copy leaves the original alone.
    copy->initWithArray(this, true);
    return copy;
}

Ref<BXString> MWValueForSQLExpression(const BXObject* element, BXObject* expression) {
    if (!element) return nullptr;
    if (auto array = BXCast<const MWExpressionArray>(element)) return array->valueForSQLExpression(expression);
    if (auto attribute = BXCast<const MWAttribute>(element)) return attribute->valueForSQLExpression(expression);
    if (auto relationship = BXCast<const MWRelationship>(element)) return relationship->valueForSQLExpression(expression);
    if (auto entity = BXCast<const MWEntity>(element)) return Ref<BXString>(entity->externalName());
    if (auto string = BXCast<const BXString>(element)) return Ref<BXString>(const_cast<BXString*>(string));
    if (auto number = BXCast<const BXNumber>(element)) {
        switch (number->objCType()) {
        case 'C': return BXString::stringWithFormat("%u", number->unsignedIntValue());
        case 'c':
        case 'B': return BXString::stringWithFormat("%d", number->intValue());
        default: return number->stringValue();
        }
    }
    if (element == MWNull::null()) return BXStr("NULL");

    auto self = const_cast<BXObject*>(element);
    // A class of another layer may render itself (qualifiers given as SQL text do).
    if (rendersItselfByName(element))
        return Ref<BXString>(BXCast<BXString>(self->performSelector(renderSelector(), {expression})));
    BXSelector stringValue = BXSelectorFromString("stringValue");
    if (element->respondsToSelector(stringValue)) return Ref<BXString>(BXCast<BXString>(self->performSelector(stringValue)));
    return nullptr;
}
