// MWSQLExpressionValues.cpp - values in statements: bind variables, literals and formats.
//
// A value reaches a statement either as a placeholder with a bind-variable dictionary (when the
// process-wide switch is on and the class binds the attribute's values, or when it must) or as a
// literal. Literals are made here only from values whose text cannot leave the literal: strings
// with their quotes doubled, numbers in canonical text, NULL. Data and dates have no literal form
// the abstract class could know; an adaptor's subclass supplies it or binds them.
#include "sql/MWSQLExpression.h"

#include "adaptor/MWAdaptor.h"

#include "sql/internal/MWSQLText.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"

#include "control/MWNull.h"
#include "control/MWRequestConcreteImplementation.h"
#include "plinth/BXData.h"
#include "plinth/BXDate.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXUserDefaults.h"

#include <atomic>
#include <cmath>

namespace {

// The process-wide bind-variable switch: -1 until the user default has been read.
std::atomic<int> bindsVariables{-1};

// What a message says about the attribute a value belongs to.
std::string attributeLabel(const MWAttribute* attribute) {
    if (!attribute) return "no attribute";
    std::string label = "attribute \"" + attribute->name()->utf8() + "\"";
    if (MWEntity* entity = attribute->entity()) label += " of entity \"" + entity->name()->utf8() + "\"";
    return label;
}

// A number's literal: its shortest exact text. Not-a-number and the infinities have none.
Ref<BXString> numberLiteral(BXNumber* number, const MWAttribute* attribute) {
    bool finite = true;
    if (number->objCType() == 'd' || number->objCType() == 'f') {
        auto decimal = BXCast<BXDecimalNumber>(number);
        finite = decimal ? !decimal->isNotANumber() : std::isfinite(number->doubleValue());
    }
    if (!finite)
        BXException::raise(BXInvalidArgumentException, "the number %@ for %s has no SQL literal", number,
                           attributeLabel(attribute));
    return number->stringValue();
}

}  // namespace

Ref<BXString> MWSQLExpression::sqlStringForValue(BXObject* value, BXString* attributeName) {
    MWAttribute* attribute = _attributeForKeyPath(attributeName);
    if (MWIsNull(value)) return formatValue(MWNull::null(), attribute);
    if ((useBindVariables() && shouldUseBindVariableForAttribute(attribute)) ||
        mustUseBindVariableForAttribute(attribute)) {
        Ref<BXDictionary> binding = bindVariableDictionaryForAttribute(attribute, value);
        if (binding) {
            addBindVariableDictionary(binding);
            return Ref<BXString>(BXCast<BXString>(binding->objectForKey(MWBindVariablePlaceHolderKey->view())));
        }
    }
    return formatValue(value, attribute);
}

Ref<BXString> MWSQLExpression::formatValue(BXObject* value, MWAttribute* attribute) {
    if (MWIsNull(value)) return BXStr("NULL");
    // By the value's class, which every value of a fetch or a qualifier answers without a search.
    BXClass* cls = value->classObject();
    if (cls->isSubclassOfClass(BXString::staticClass())) {
        MWAdaptor::assertValidTextForAttribute(static_cast<BXString*>(value), attribute);
        return formatStringValue(static_cast<BXString*>(value));
    }
    if (cls->isSubclassOfClass(BXNumber::staticClass())) return numberLiteral(static_cast<BXNumber*>(value), attribute);
    if (cls->isSubclassOfClass(BXData::staticClass())) return formatDataValue(static_cast<BXData*>(value), attribute);
    if (cls->isSubclassOfClass(BXDate::staticClass())) return formatDateValue(static_cast<BXDate*>(value), attribute);
    BXException::raise(BXInvalidArgumentException, "a value of class \"%s\" for %s has no SQL literal",
                       value->className(), attributeLabel(attribute));
}

Ref<BXString> MWSQLExpression::formatDataValue(BXData*, MWAttribute* attribute) {
    BXException::raise(BXInvalidArgumentException,
                       "data for %s has no SQL literal in class \"%s\"; the adaptor's expression class must bind it "
                       "or write its literal",
                       attributeLabel(attribute), className());
}

Ref<BXString> MWSQLExpression::formatDateValue(BXDate*, MWAttribute* attribute) {
    BXException::raise(BXInvalidArgumentException,
                       "a date for %s has no SQL literal in class \"%s\"; the adaptor's expression class must bind it "
                       "or write its literal",
                       attributeLabel(attribute), className());
}

Ref<BXString> MWSQLExpression::formatStringValue(const BXString* string) {
    if (!string)
        BXException::raise(BXInternalInconsistencyException, "%@ -- invoked with nil value", "formatStringValue:");
    std::string_view text = string->view();
    std::string literal;
    literal.reserve(text.size() + 2);
    literal += '\'';
    for (char c : text) {
        if (c == '\'') literal += '\'';
        literal += c;
    }
    literal += '\'';
    return make<BXString>(std::move(literal));
}

Ref<BXString> MWSQLExpression::formatSQLString(const BXString* string, const BXString* format) {
    Ref<BXString> unchanged(const_cast<BXString*>(string));
    if (internal::MWIsBlankSQLText(format)) return unchanged;
    std::string_view pattern = format->view();
    std::string_view wrapped = string ? string->view() : std::string_view();
    std::string out;
    out.reserve(pattern.size() + wrapped.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        char next = pattern[++i];
        if (next == 'V' || next == 'P')
            out += wrapped;
        else if (next == '%')
            out += '%';
        else
            BXException::raise(BXInvalidArgumentException, "%s: invalid conversion specification: %@\n",
                               "formatSQLString:format:", pattern.substr(i - 1, 2));
    }
    return make<BXString>(std::move(out));
}

// --- Bind variables ----------------------------------------------------------------------------------

bool MWSQLExpression::useBindVariables() {
    int state = bindsVariables.load(std::memory_order_acquire);
    if (state < 0) {
        BXUserDefaults* defaults = BXUserDefaults::standardUserDefaults();
        state =
            !defaults->objectForKey("MWAdaptorUseBindVariables") || defaults->boolForKey("MWAdaptorUseBindVariables");
        int unread = -1;
        bindsVariables.compare_exchange_strong(unread, state, std::memory_order_acq_rel);
        state = bindsVariables.load(std::memory_order_acquire);
    }
    return state == 1;
}

void MWSQLExpression::setUseBindVariables(bool flag) { bindsVariables.store(flag ? 1 : 0, std::memory_order_release); }

bool MWSQLExpression::shouldUseBindVariableForAttribute(MWAttribute*) { return false; }

bool MWSQLExpression::mustUseBindVariableForAttribute(MWAttribute*) { return false; }

Ref<BXDictionary> MWSQLExpression::bindVariableDictionaryForAttribute(MWAttribute*, BXObject*) {
    internal::MWRequestConcreteImplementation(this, "bindVariableDictionaryForAttribute:value:", staticClass());
}

void MWSQLExpression::addBindVariableDictionary(BXDictionary* dictionary) {
    if (!dictionary) return;
    if (!_bindings) _bindings = make<BXMutableArray>();
    _bindings->addObject(dictionary);
}

Ref<BXArray> MWSQLExpression::bindVariableDictionaries() const {
    if (!_bindings || _bindings->isEmpty()) return nullptr;
    return Ref<BXArray>(BXCast<BXArray>(_bindings->copy()));
}
